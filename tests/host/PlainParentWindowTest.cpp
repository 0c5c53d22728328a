// The LV2 plug-in's window inside a host that embeds it in a plain X window of its own and never hands
// the keyboard focus down to it (as MusE 4.1 does): a click into the notes must give them the keys by
// the plug-in's own doing. The host here is the LV2 C interface and Xlib, nothing else: the plug-in
// and its window are instantiated from the built bundle, the UI idled as a host idles it, and the
// notes read back through the plug-in's state interface.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include "OpenWindow.h"
#include "StateBlob.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xatom.h>
#include <dlfcn.h>

#include <map>

namespace
{
    /** The least that a host gives an LV2 plug-in and its X11 window. */
    class PlainLv2Host
    {
    public:
        explicit PlainLv2Host (const juce::File& bundle)
        {
            const auto bundlePath = bundle.getFullPathName() + "/";
            library = dlopen (bundle.getChildFile ("libParchwillow.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            using DspEntry = const LV2_Descriptor* (*) (uint32_t);
            using UiEntry = const LV2UI_Descriptor* (*) (uint32_t);
            auto* dspEntry = reinterpret_cast<DspEntry> (dlsym (library, "lv2_descriptor"));
            auto* uiEntry = reinterpret_cast<UiEntry> (dlsym (library, "lv2ui_descriptor"));
            if (dspEntry == nullptr || uiEntry == nullptr)
                return;

            dspDescriptor = dspEntry (0);
            uiDescriptor = uiEntry (0);

            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockLength),
                           map (LV2_ATOM__Int), &maxBlockLength };
            const LV2_Feature mapFeature { LV2_URID__map, &uridMap }, optionsFeature { LV2_OPTIONS__options, options },
                              boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* dspFeatures[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
            dsp = dspDescriptor->instantiate (dspDescriptor, 48000.0, bundlePath.toRawUTF8(), dspFeatures);
            if (dsp == nullptr)
                return;

            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 500, 400, 0, 0, 0);
            XStoreName (display, parent, "Plain LV2 host");
            XMapWindow (display, parent);
            XSync (display, False);

            const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, dsp }, parentFeature { LV2_UI__parent, (void*) parent },
                              idleFeature { LV2_UI__idleInterface, nullptr };
            const LV2_Feature* uiFeatures[] { &mapFeature, &instanceFeature, &parentFeature, &idleFeature, nullptr };
            LV2UI_Widget widget = nullptr;
            ui = uiDescriptor->instantiate (uiDescriptor, dspDescriptor->URI, bundlePath.toRawUTF8(),
                                            [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this,
                                            &widget, uiFeatures);
            if (ui != nullptr)
                idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
            pluginWindow = (::Window) (juce::pointer_sized_uint) widget;
        }

        ~PlainLv2Host()
        {
            if (ui != nullptr)
                uiDescriptor->cleanup (ui);
            if (dsp != nullptr)
                dspDescriptor->cleanup (dsp);
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
            // The library stays loaded: JUCE inside it keeps threads and statics until the process ends.
        }

        bool isOpen() const { return idle != nullptr && pluginWindow != 0; }

        /** Runs a command (xdotool) while idling the window, as a host's event loop does. */
        int runWhileIdling (const juce::StringArray& command)
        {
            return parchwillow::host::runWhile (command, [this] (int milliseconds) { idleFor (milliseconds); });
        }

        void idleFor (int milliseconds)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
            while (juce::Time::getMillisecondCounter() < end)
            {
                idle->idle (ui);
                juce::Thread::sleep (5);
            }
        }

        bool idleUntil (const std::function<bool()>& done, int timeoutMilliseconds)
        {
            return parchwillow::host::loopUntil (done, timeoutMilliseconds, [this] (int milliseconds) { idleFor (milliseconds); });
        }

        /** The notes as the plug-in saves them for the host. */
        std::string savedNotes()
        {
            const auto* state = static_cast<const LV2_State_Interface*> (dspDescriptor->extension_data (LV2_STATE__interface));
            encodedState.clear();
            // JUCE's client stores the notes blob as one string property, in JUCE's own base-64 form.
            state->save (dsp, [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
                         {
                             auto& host = *static_cast<PlainLv2Host*> (handle);
                             if (type == host.map (LV2_ATOM__String))
                                 host.encodedState.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                             return LV2_STATE_SUCCESS;
                         }, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);

            juce::MemoryBlock blob;
            if (! blob.fromBase64Encoding (juce::String::fromUTF8 (encodedState.c_str())))
                return {};
            return parchwillow::test::StateBlob::parse (blob).textBytes;
        }

        LV2_URID map (const char* uri)
        {
            const auto [entry, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
            return entry->second;
        }

        Display* display = nullptr;
        ::Window parent = 0, pluginWindow = 0;

    private:
        void* library = nullptr;
        const LV2_Descriptor* dspDescriptor = nullptr;
        const LV2UI_Descriptor* uiDescriptor = nullptr;
        LV2_Handle dsp = nullptr;
        LV2UI_Handle ui = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        std::map<std::string, LV2_URID> urids;
        LV2_URID_Map uridMap { this, [] (LV2_URID_Map_Handle host, const char* uri) { return static_cast<PlainLv2Host*> (host)->map (uri); } };
        int32_t maxBlockLength = 512;
        LV2_Options_Option options[2] {};
        std::string encodedState;
    };
}

TEST (PlainParentWindow, AClickGivesTheNotesTheKeysThoughTheHostStampedTheWindowWithAnOldUserTime)
{
    PlainLv2Host host (juce::File (PARCHWILLOW_LV2_BUNDLE));
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";
    ASSERT_TRUE (host.idleUntil ([&] {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (host.display, host.pluginWindow, &attributes) && attributes.map_state == IsViewable;
    }, 5000)) << "the plug-in's window was never shown";

    // MusE puts a _NET_WM_USER_TIME on the plug-in's own window when it shows it, and never changes it
    // again; the X focus then moves within the host (here: to the host's window), so that the server's
    // last focus change is later than that time.
    const long oldUserTime = 1;
    XChangeProperty (host.display, host.pluginWindow, XInternAtom (host.display, "_NET_WM_USER_TIME", False), XA_CARDINAL,
                     32, PropModeReplace, reinterpret_cast<const unsigned char*> (&oldUserTime), 1);
    XSetInputFocus (host.display, host.parent, RevertToParent, CurrentTime);
    XSync (host.display, False);
    host.idleFor (300);

    const auto parent = juce::String ((juce::pointer_sized_uint) host.parent);
    ASSERT_EQ (host.runWhileIdling ({ "xdotool", "mousemove", "--window", parent, "250", "150", "click", "1" }), 0);
    host.idleFor (300);
    ASSERT_EQ (host.runWhileIdling ({ "xdotool", "type", "--delay", "20", "typed" }), 0);

    EXPECT_TRUE (host.idleUntil ([&] { return host.savedNotes() == "typed"; }, 5000))
        << "the notes hold \"" << host.savedNotes() << "\"";
}
