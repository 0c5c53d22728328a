#include "PluginEditor.h"

//==============================================================================
ParchwillowAudioProcessorEditor::ParchwillowAudioProcessorEditor (ParchwillowAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    setSize (500, 400);
    setResizable (true, true);
}

ParchwillowAudioProcessorEditor::~ParchwillowAudioProcessorEditor() = default;

//==============================================================================
void ParchwillowAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}

void ParchwillowAudioProcessorEditor::resized()
{
}
