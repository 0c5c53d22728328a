#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
    // JUCE's own step of the message loop (JUCE's messages and X events). Plug-in and host builds
    // have no modal loops or application to run it, so the host check and the tests step it themselves.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace parchwillow::host
{
    /** Delivers every message waiting on the message queue (change messages, async updates). */
    inline void dispatchPendingMessages()
    {
        for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {}
    }

    /** Runs the message loop for a while, as a host's event loop does. */
    inline void runMessageLoop (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
    }

    /** Keeps a window's events flowing with `loopFor` (a few milliseconds at a time) until `done` holds
        or the time is up; returns whether it holds. A loaded machine can take a while to answer an
        input, so checks wait for their result rather than a fixed time. */
    inline bool loopUntil (const std::function<bool()>& done, int timeoutMilliseconds,
                           const std::function<void (int milliseconds)>& loopFor)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            loopFor (50);
        }

        return true;
    }

    /** Runs the message loop until `done` holds or the time is up; returns whether it holds. */
    inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMilliseconds = 10000)
    {
        return loopUntil (done, timeoutMilliseconds, [] (int milliseconds) { runMessageLoop (milliseconds); });
    }
}
