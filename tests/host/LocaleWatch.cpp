#include "LocaleWatch.h"

#include <clocale>
#include <dlfcn.h>

std::atomic<int> LocaleWatch::setlocaleCalls { 0 };

extern "C" char* setlocale (int category, const char* locale) noexcept
{
    using Setlocale = char* (*) (int, const char*);
    static const auto next = reinterpret_cast<Setlocale> (dlsym (RTLD_NEXT, "setlocale"));

    if (locale != nullptr)   // a query changes nothing
        ++LocaleWatch::setlocaleCalls;
    return next (category, locale);
}
