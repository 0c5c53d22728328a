// Loads a Parchwillow bundle as a VST3 host does and prints what the host sees.
// Usage: parchwillow-hostcheck <path to Parchwillow.vst3>

#include "PluginHost.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <bundle.vst3>\n";
        return 2;
    }

    parchwillow::host::installTolerantXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::String error;
    auto plugin = parchwillow::host::loadVst3 (bundle, error);

    if (plugin == nullptr)
    {
        std::cerr << "could not load " << bundle.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    std::cout << "Loaded " << bundle.getFullPathName() << "\n"
              << parchwillow::host::describe (*plugin);
    plugin->releaseResources();
    return 0;
}
