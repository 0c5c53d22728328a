#include "PluginHost.h"

#include <X11/Xlib.h>

namespace parchwillow::host
{
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         juce::String& error,
                                                         double sampleRate,
                                                         int blockSize)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return {};
        }

        auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);

        return instance;
    }

    static juce::String describeBuses (juce::AudioPluginInstance& plugin, bool isInput)
    {
        juce::String text;

        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            auto* bus = plugin.getBus (isInput, i);
            text << "  " << (isInput ? "input " : "output ") << i << " \"" << bus->getName() << "\": "
                 << bus->getCurrentLayout().getDescription() << " (" << bus->getNumberOfChannels()
                 << " channels)" << (bus->isEnabled() ? "" : ", disabled") << "\n";
        }

        return text;
    }

    juce::String describe (juce::AudioPluginInstance& plugin)
    {
        const auto info = plugin.getPluginDescription();

        juce::String text;
        text << info.name << " by " << info.manufacturerName << ", version " << info.version
             << " (" << info.pluginFormatName << ", category \"" << info.category << "\")\n";

        text << "Buses:\n" << describeBuses (plugin, true) << describeBuses (plugin, false);
        text << "  MIDI in: " << (plugin.acceptsMidi() ? "yes" : "no")
             << ", MIDI out: " << (plugin.producesMidi() ? "yes" : "no") << "\n";

        const auto& parameters = plugin.getParameters();
        text << "Parameters (" << parameters.size() << "):\n";

        for (auto* parameter : parameters)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            text << "  " << parameter->getParameterIndex() << "  VST3 ID "
                 << (hosted != nullptr ? hosted->getParameterID() : juce::String ("?"))
                 << "  \"" << parameter->getName (64) << "\" = " << parameter->getCurrentValueAsText()
                 << "  (normalised " << juce::String (parameter->getValue(), 4) << ")\n";
        }

        text << "Latency " << plugin.getLatencySamples() << " samples, tail "
             << plugin.getTailLengthSeconds() << " s, double precision: "
             << (plugin.supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";
        return text;
    }

    void installTolerantXErrorHandler()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
