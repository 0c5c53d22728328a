/*
 * Sets up one stereo input and one stereo output, and makes the editor on request.
 */
#include "BaselineProcessor.h"
#include "BaselineEditor.h"

BaselineAudioProcessor::BaselineAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool BaselineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Both sides must be stereo: mono in with stereo out is refused, as is a disabled input.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* BaselineAudioProcessor::createEditor()
{
    return new BaselineAudioProcessorEditor (*this);
}
