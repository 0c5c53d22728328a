// JUCE's plug-in message thread on Linux: the thread that runs a plug-in's messages until a host
// hands it a run loop of its own (a VST3 host before it opens a window, a scanning host always). One
// such thread serves every instance of the plug-in in the process; it starts with the first instance
// and stops when the last is released. Hosts create and release instances on several threads at once,
// so a new instance can come while the last one's thread is still stopping.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <atomic>
#include <optional>
#include <thread>

// Two threads running the same message queue at once race on JUCE's run loop (ThreadSanitizer reports
// it; a host can crash on it): a new message thread waits until the old one has stopped.
TEST (PluginMessageThread, ANewOneRunsNoMessageUntilTheLastOneHasStopped)
{
    using SharedThread = juce::SharedResourcePointer<juce::detail::MessageThread>;
    auto& messages = *juce::MessageManager::getInstance();

    std::optional<SharedThread> first;
    first.emplace();

    // The thread is busy with a message when the last instance lets it go.
    juce::WaitableEvent inMessage, letItFinish;
    messages.callAsync ([&] { inMessage.signal(); letItFinish.wait (20000); });
    ASSERT_TRUE (inMessage.wait (10000));

    std::thread releasing ([&] { first.reset(); });
    // Time for the release to begin: the thread can no longer be shared once it has.
    juce::Thread::sleep (200);

    std::atomic<bool> laterMessageRan { false };
    std::optional<SharedThread> second;
    std::thread creating ([&] { second.emplace(); });
    messages.callAsync ([&] { laterMessageRan = true; });

    juce::Thread::sleep (500);
    EXPECT_FALSE (laterMessageRan.load()) << "a new message thread ran a message while the old one was still in one";

    letItFinish.signal();
    releasing.join();
    creating.join();

    // Once the old thread has stopped, the new one runs the messages.
    for (int i = 0; i < 1000 && ! laterMessageRan; ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (laterMessageRan.load());

    second.reset();
    messages.setCurrentThreadAsMessageThread();
}
