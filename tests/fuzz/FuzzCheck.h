#pragma once

#include <cstdio>
#include <cstdlib>

namespace parchwillow::test
{
    /** Ends the fuzzer's run when a condition it checks does not hold, saying which; libFuzzer keeps
        the input that did it, as for a crash. */
    inline void fuzzCheck (bool condition, const char* fuzzer, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "%s: %s\n", fuzzer, what);
            std::abort();
        }
    }
}
