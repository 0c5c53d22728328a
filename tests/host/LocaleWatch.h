#pragma once

#include <atomic>

/** Counts the calls that change the process locale through setlocale(): the test executable exports
    its own setlocale(), which every loaded module binds to, and which passes the call on to the C
    library. Only calls from outside the test executable count: the host's own JUCE, as in any
    JUCE-based host, switches the locale around the text of the keys its own windows receive (the
    keys the plug-in hands on to it, say), which is the host's business and not the plug-in's. */
namespace LocaleWatch
{
    extern std::atomic<int> setlocaleCalls;   // calls that set a locale; queries are not counted
}
