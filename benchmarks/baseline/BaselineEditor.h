/*
 * Draws a flat grey plug-in window with no child components to lay out.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An empty window of the notes window's size. */
class BaselineAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit BaselineAudioProcessorEditor (juce::AudioProcessor& p)
        : AudioProcessorEditor (&p)
    {
        /* JUCE needs the editor to have a size before its constructor returns. */
        setSize (500, 400);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaselineAudioProcessorEditor)
};
