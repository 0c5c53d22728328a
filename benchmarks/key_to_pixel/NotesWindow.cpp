// The plug-in's window as a host shows it, for the key-to-pixel benchmark: the built VST3 bundle
// loaded through JUCE's VST3 hosting, a note restored into it from a file, its window opened at the
// top left of the screen, and the message loop run as a host's event loop runs it, waiting on its
// file descriptors rather than polling.
//
//   notes_window BUNDLE NOTE_FILE
//
// It prints "window ID" once the window shows, then reads commands from its standard input until
// that closes: "note FILE" restores the note in FILE into the open window (the caret stays where it
// was, so a note restored over its own first half leaves the caret in its middle).

#include "OpenWindow.h"
#include "PluginHost.h"
#include "StateBlob.h"

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

namespace
{
    bool restoreNote (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        juce::MemoryBlock note;
        if (! file.loadFileAsData (note))
            return false;

        const std::string text (static_cast<const char*> (note.getData()), note.getSize());
        return parchwillow::host::setComponentState (plugin, parchwillow::test::StateBlob::blob (text, parchwillow::test::StateBlob::tree ({})));
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE NOTE_FILE\n";
        return 2;
    }

    parchwillow::host::installTolerantXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String error;
    auto plugin = parchwillow::host::loadBundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), error);

    if (plugin == nullptr || ! restoreNote (*plugin, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])))
    {
        std::cerr << "could not load " << argv[1] << " with the note in " << argv[2] << ": " << error << "\n";
        return 1;
    }

    {
        parchwillow::host::OpenWindow window (*plugin);

        if (window.editor == nullptr)
        {
            std::cerr << "the plug-in opened no window\n";
            return 1;
        }

        std::cout << "window " << window.windowId() << std::endl;

        std::atomic<bool> done { false };
        std::thread commands ([&]
        {
            for (std::string line; std::getline (std::cin, line);)
                if (line.rfind ("note ", 0) == 0)
                    juce::MessageManager::callAsync ([&plugin, file = line.substr (5)]
                    {
                        const auto restored = restoreNote (*plugin, juce::File::getCurrentWorkingDirectory().getChildFile (file));
                        std::cout << (restored ? "restored" : "not restored") << std::endl;
                    });

            done = true;
            juce::MessageManager::callAsync ([] {});   // wakes the loop
        });

        while (! done)
            juce::detail::dispatchNextMessageOnSystemQueue (false);

        commands.join();
    }

    plugin->releaseResources();
    return 0;
}
