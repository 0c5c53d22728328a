#pragma once

#include "PluginProcessor.h"

//==============================================================================
/** The plug-in window. */
class ParchwillowAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ParchwillowAudioProcessorEditor (ParchwillowAudioProcessor&);
    ~ParchwillowAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ParchwillowAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParchwillowAudioProcessorEditor)
};
