#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
    // JUCE's own step of the message loop (plug-in builds have no modal loops to run it for us).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Delivers every message waiting on the message queue (change messages, async updates). */
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}
