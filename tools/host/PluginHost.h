#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace parchwillow::host
{
    /** Loads the first plug-in of a VST3 or an LV2 bundle (told apart by the extension, .vst3 or
        .lv2) the way a host does, through JUCE's VST3 or LV2 hosting, and prepares it for playback.
        Returns nullptr and fills in `error` if that fails.
        Call on the message thread, with a juce::ScopedJuceInitialiser_GUI alive. */
    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle,
                                                           juce::String& error,
                                                           double sampleRate = 48000.0,
                                                           int blockSize = 512);

    /** A readable account of what a host sees of a loaded plug-in: identity, buses, parameters. */
    juce::String describe (juce::AudioPluginInstance& plugin);

    /** The plug-in's VST3 component state, as a host saves it into its project: the bytes the
        component writes into the host's stream, appended after whatever `streamContents` holds. */
    juce::MemoryBlock getComponentState (juce::AudioPluginInstance& plugin, juce::MemoryBlock streamContents = {});

    /** How a host's stream hands the state over. Hosts differ: Qtractor's stream cannot tell its size,
        Ardour's can (ISizeableStream) and reads all that is asked, and a stream may return fewer
        bytes than asked for (0: as many as are asked for). */
    struct HostStream
    {
        bool sizeable = false;
        int maxBytesPerRead = 0;
    };

    /** Hands a saved component state back to the plug-in, as a host does when it reopens a project. */
    bool setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, HostStream kind = {});

    /** JUCE installs an X error handler only in its own GUI applications; a host without one is ended
        by Xlib's default handler on the first harmless X error. Real hosts install their own. */
    void installTolerantXErrorHandler();
}
