#pragma once

#include <atomic>

/** Counts the calls that change the process locale through setlocale(): the test executable exports
    its own setlocale(), which every loaded module binds to, and which passes the call on to the C
    library. */
namespace LocaleWatch
{
    extern std::atomic<int> setlocaleCalls;   // calls that set a locale; queries are not counted
}
