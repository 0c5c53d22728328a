#pragma once

#include "EditableText.h"
#include "TimeStamp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

//==============================================================================
/** The IDs of the three parameters that hold one colour, red, green and blue in 0..1. */
struct ColourParameterIds
{
    const char* red;
    const char* green;
    const char* blue;
};

inline constexpr ColourParameterIds textColourParameterIds       { "text_r", "text_g", "text_b" };
inline constexpr ColourParameterIds backgroundColourParameterIds { "bg_r",   "bg_g",   "bg_b" };

//==============================================================================
/**
    Parchwillow's processor: a transparent effect that carries the user's notes and their display
    settings inside the host project. The audio passes through untouched.
*/
class ParchwillowAudioProcessor final : public juce::AudioProcessor
{
public:
    //==============================================================================
    ParchwillowAudioProcessor();
    ~ParchwillowAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    //==============================================================================
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The float parameter with this ID, or nullptr if there is none. */
    juce::AudioParameterFloat* findParameter (const juce::String& parameterId) const;

    /** The opaque colour of a colour group's current values; nothing if a parameter is missing. */
    std::optional<juce::Colour> getColour (const ColourParameterIds& ids) const;

    /** Writes a colour's red, green and blue bytes into a colour group and tells the host.
        Each parameter keeps the value snapped to its 0.01 grid; the alpha is ignored. */
    void setColour (const ColourParameterIds& ids, juce::Colour colour);

    /** The 8-bit colour channel that a 0..1 channel value stands for (255 x value, truncated); 0 for a
        value that is not finite or that no int can hold. */
    static juce::uint8 channelByteFromValue (float value);

    //==============================================================================
    // The notes. The host's state calls and the editor on the message thread both use them, so they
    // are only reached through these calls.

    /** The notes, and the number of restores that had replaced them when they were read. */
    struct Notes
    {
        juce::String text;
        juce::uint32 restoreCount = 0;
    };

    Notes getNotes() const;
    juce::String getNotesText() const { return getNotes().text; }

    /** Stores the text an editor shows, unless a restore has replaced the notes since the editor
        read them: then the editor's text is out of date and the restored notes are kept. */
    bool setNotesFromEditor (const juce::String& text, juce::uint32 restoreCountWhenRead);

    /** Stores an edit of the text an editor shows, whose notes were the same as these just before it:
        the characters of a range replaced by others, the notes then `lengthAfter` characters long.
        In time of the edit, not of the notes. Refused, with the notes unchanged, after a restore
        since the editor read them, or if the notes would not be as long as the editor's text (then
        they were not the same, and the editor stores its whole text instead). */
    bool editNotesFromEditor (juce::Range<int> replaced, const juce::String& replacement, int lengthAfter,
                              juce::uint32 restoreCountWhenRead);

    /** Sends a change message (on the message thread) after a restore has replaced the notes, so that
        an open editor can show them. */
    juce::ChangeBroadcaster notesRestored;

    /** The host's play head as the last processed block saw it (bypassed or not), or nothing if no
        block has been processed while the play head was followed, or the host gave no position.
        Safe to call on any thread. */
    std::optional<PlayheadPosition> getLastPlayheadPosition() const { return publishedPlayhead.read(); }

    /** Each open window follows the play head, so that it can stamp it into the notes; while none
        does, processing never reads the host's position (reading it costs more than passing the
        audio through). Called on the message thread, in pairs. */
    void startFollowingPlayhead() noexcept  { ++playheadFollowers; }
    void stopFollowingPlayhead() noexcept   { --playheadFollowers; }

    /** The window's size as the user last left it, for each later opening while this instance lives.
        It is not part of the saved state. Only the message thread uses it. */
    juce::Point<int> editorSize { 500, 400 };

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    void replaceNotes (const juce::String& restoredText);
    void publishPlayheadPosition() noexcept;

    // The whole of the notes is made from their pieces under the lock when a save first asks for it
    // after edits, which for a long note takes a while: a lock that sleeps, not one that spins.
    mutable EditableText notesText;
    juce::uint32 notesRestoreCount = 0;
    mutable juce::CriticalSection notesTextLock;

    PublishedPlayhead publishedPlayhead;
    std::atomic<int> playheadFollowers { 0 };
    bool playheadPublished = false;   // only the audio thread reads and writes it

    //==============================================================================
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParchwillowAudioProcessor)
};
