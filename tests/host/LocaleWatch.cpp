#include "LocaleWatch.h"

#include <clocale>
#include <dlfcn.h>

std::atomic<int> LocaleWatch::setlocaleCalls { 0 };

namespace
{
    const void* moduleOf (const void* address)
    {
        Dl_info info {};
        return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
    }
}

extern "C" char* setlocale (int category, const char* locale) noexcept
{
    using Setlocale = char* (*) (int, const char*);
    static const auto next = reinterpret_cast<Setlocale> (dlsym (RTLD_NEXT, "setlocale"));
    static const auto* testExecutable = moduleOf (reinterpret_cast<const void*> (&setlocale));

    // A query changes nothing; a call from the test host's own code is the host's.
    if (locale != nullptr && moduleOf (__builtin_return_address (0)) != testExecutable)
        ++LocaleWatch::setlocaleCalls;
    return next (category, locale);
}
