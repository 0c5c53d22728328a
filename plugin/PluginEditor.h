#pragma once

#include "NotesTextEditor.h"
#include "PluginProcessor.h"

//==============================================================================
/**
    The plug-in window: the notes in a large text box, and under it the buttons that open the text
    and background colour pickers and the font-height slider. Every display setting goes through the
    host parameters, so the host stores and can automate it, and the window always shows what the
    parameters hold.
*/
class ParchwillowAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                              public juce::ChangeListener,
                                              private juce::AudioProcessorValueTreeState::Listener,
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
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void toggleSelector (juce::ColourSelector& toToggle, juce::ColourSelector& toHide);
    void applyFontSizeToAllText();
    void applyParameterColours();
    void showRestoredNotes();
    void storeNotes (bool madeByTheUser);
    void agreeOnShownNotes();
    void tellHostOfEdit();

    ParchwillowAudioProcessor& audioProcessor;

    NotesTextEditor notesEditor;
    juce::Slider fontSizeSlider;
    juce::TextButton textColourButton;
    juce::TextButton bgColourButton;
    juce::ColourSelector textColourSelector;
    juce::ColourSelector bgColourSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> fontSizeAttachment;

    // How many restores had replaced the processor's notes when the text box last took them, and the
    // text (shared, not copied; unknown once edits have been stored as edits) and the text box's
    // change count when they last agreed on it; and whether the processor's notes were then the box's
    // text to the character (they are not while CR LF that the box shows as LF is unedited).
    juce::uint32 notesRestoreCount = 0;
    std::optional<juce::String> notesAgreedWithProcessor;
    juce::uint64 notesChangeCountAgreed = 0;
    bool processorHoldsTheBoxText = false;

    // Set when the host has been told of an edit, until the message loop's next pass.
    bool hostToldOfEditThisPass = false;

    // What the next pass of the message loop applies to the text box. A colour parameter can change
    // on any thread (LV2 hosts automate it from the audio thread).
    bool fontSizeChanged = false;
    std::atomic<bool> parameterColoursChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParchwillowAudioProcessorEditor)
};
