// Loads a Parchwillow bundle as a VST3 host does and prints what the host sees; with a screenshot
// path, also opens the plug-in's window and writes what the screen shows of it as a PNG.
// Usage: parchwillow-hostcheck <path to Parchwillow.vst3> [screenshot.png]

#include "PluginHost.h"
#include "OpenWindow.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <bundle.vst3> [screenshot.png]\n";
        return 2;
    }

    parchwillow::host::installTolerantXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::String error;
    auto plugin = parchwillow::host::loadBundle (bundle, error);

    if (plugin == nullptr)
    {
        std::cerr << "could not load " << bundle.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    std::cout << "Loaded " << bundle.getFullPathName() << "\n"
              << parchwillow::host::describe (*plugin);

    int result = 0;

    if (argc == 3)
    {
        const auto screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        parchwillow::host::OpenWindow window (*plugin);
        const auto image = window.editor != nullptr ? window.grab() : juce::Image();
        screenshot.deleteFile();
        juce::FileOutputStream out (screenshot);

        if (image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cout << "Window: " << image.getWidth() << " x " << image.getHeight() << ", screenshot written to "
                      << screenshot.getFullPathName() << "\n";
        }
        else
        {
            std::cerr << "could not open the plug-in window or write " << screenshot.getFullPathName() << "\n";
            result = 1;
        }
    }

    plugin->releaseResources();
    return result;
}
