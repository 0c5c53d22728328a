#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace parchwillow::test
{
    /** The processor's state as the plug-in client hands it to a host. */
    inline juce::MemoryBlock save (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Hands saved state back to the processor, as the plug-in client does when a host restores it. */
    inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}
