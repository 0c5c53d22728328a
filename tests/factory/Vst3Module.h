/*
 * Construction does the whole load and destruction undoes it in reverse, with the results left in
 * public fields. A step that fails reports nothing and leaves the later fields at their defaults,
 * so test factory for null before using it.
 */
#pragma once

// The built module, loaded as a host loads it: dlopen, then its Linux entry points.

#include "pluginterfaces/base/ipluginbase.h"

#include <dlfcn.h>
#include <string>

namespace parchwillow::test
{
    inline std::string modulePath()
    {
        return std::string (PARCHWILLOW_VST3_BUNDLE) + "/Contents/x86_64-linux/Parchwillow.so";
    }

    /** The module loaded through its Linux entry points, and its factory. */
    class Vst3Module
    {
    public:
        Vst3Module()
        {
            handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using EntryFn   = bool (*) (void*);
            using FactoryFn = Steinberg::IPluginFactory* (*)();
            auto entry      = reinterpret_cast<EntryFn>   (dlsym (handle, "ModuleEntry"));
            auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

            // Both symbols must be found before entry runs, so a module lacking either one is
            // never entered.
            if (entry != nullptr && getFactory != nullptr && entry (handle))
            {
                entered = true;
                factory = getFactory();
            }
        }

        ~Vst3Module()
        {
            // The factory's code lives in the module, so this reference goes before ModuleExit and
            // dlclose.
            if (factory != nullptr)
                factory->release();

            // Tests entered, not factory: a successful ModuleEntry needs its ModuleExit even if
            // GetPluginFactory returned null.
            if (entered)
                if (auto exitFn = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                    exitFn();

            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
        Steinberg::IPluginFactory* factory = nullptr;
    };
}
