#pragma once

#include "PluginHost.h"
#include "StateBlob.h"

namespace parchwillow::test
{
    /** The notes blob of the component state a host would save now, taken apart (the text ends at
        the first zero; the client's trailer after the tree is left unread). */
    inline StateBlob::Parsed savedBlob (juce::AudioPluginInstance& plugin)
    {
        return StateBlob::parse (host::getComponentState (plugin));
    }

    /** One short block of silence, as a host processes between setting a value and saving: hosted
        parameter changes reach the plug-in with the next block. */
    inline void processOneBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }

    /** The notes' bytes in the component state a host would save now. */
    inline std::string savedText (juce::AudioPluginInstance& plugin)
    {
        return savedBlob (plugin).textBytes;
    }
}
