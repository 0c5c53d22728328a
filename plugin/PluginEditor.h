#pragma once

#include "NotesTextEditor.h"
#include "PluginProcessor.h"

//==============================================================================
/**
    The plug-in window: the notes in a large text box, and under it the buttons that open the text
    and background colour pickers and the font-height slider. Every display setting goes through the
    host parameters, so the host stores and can automate it.
*/
class ParchwillowAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                              public juce::ChangeListener,
                                              private juce::AsyncUpdater
{
public:
    explicit ParchwillowAudioProcessorEditor (ParchwillowAudioProcessor&);
    ~ParchwillowAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The notes font at a given height: plain, default typeface, JUCE's legacy metrics. */
    static juce::Font notesFont (float height);

private:
    //==============================================================================
    void handleAsyncUpdate() override;
    void toggleSelector (juce::ColourSelector& toToggle, juce::ColourSelector& toHide);
    void applyFontSizeToAllText();
    void applyParameterColours();
    void showRestoredNotes();
    void storeNotes();
    void tellHostOfEdit();

    ParchwillowAudioProcessor& audioProcessor;

    NotesTextEditor notesEditor;
    juce::Slider fontSizeSlider;
    juce::TextButton textColourButton;
    juce::TextButton bgColourButton;
    juce::ColourSelector textColourSelector;
    juce::ColourSelector bgColourSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> fontSizeAttachment;

    // How many restores had replaced the processor's notes when the text box last took them, and
    // the text the box and the processor last agreed on.
    juce::uint32 notesRestoreCount = 0;
    juce::String notesAgreedWithProcessor;

    // Set when the host has been told of an edit, until the message loop's next pass.
    bool hostToldOfEditThisPass = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParchwillowAudioProcessorEditor)
};
