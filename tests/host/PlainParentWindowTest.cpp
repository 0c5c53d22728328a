// The LV2 plug-in's window inside a host that embeds it in a plain X window of its own and never hands
// the keyboard focus down to it (as MusE 4.1 does): a click into the notes must give them the keys by
// the plug-in's own doing. And a host that never runs the plug-in while its track is idle (as
// Qtractor does) must still learn of each edit made in the window; and a host that tells the plug-in
// where its transport is only when that changes (Qtractor again) must still get time stamps of where
// it is. The host here is the LV2 C interface and Xlib, nothing else: the plug-in and its window are
// instantiated from the built bundle, the UI idled as a host idles it, the notes saved and restored
// through the plug-in's state interface, and the plug-in run only where a test says so.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

// After gtest and LV2's atom forge: Xlib's macros (None, Bool) would break their headers.
#include "Lv2HostFeatures.h"
#include "OpenWindow.h"
#include "StateBlob.h"

#include <X11/Xatom.h>
#include <dlfcn.h>

#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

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

            dsp = dspDescriptor->instantiate (dspDescriptor, 48000.0, bundlePath.toRawUTF8(), lv2.dspFeatures());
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
                              idleFeature { LV2_UI__idleInterface, nullptr }, touchFeature { LV2_UI__touch, &touch };
            const LV2_Feature* uiFeatures[] { &lv2.mapFeature, &instanceFeature, &parentFeature, &idleFeature, &touchFeature, nullptr };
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
            if (activated)
                dspDescriptor->deactivate (dsp);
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

        /** Restores notes as a host restores a saved session, keeping the parameters as they are. */
        void restoreNotes (const std::string& notes)
        {
            savedNotes();
            juce::MemoryBlock saved;
            saved.fromBase64Encoding (juce::String::fromUTF8 (encodedState.c_str()));
            encodedState = parchwillow::test::StateBlob::blob (notes, parchwillow::test::StateBlob::parse (saved).tree)
                               .toBase64Encoding().toStdString();

            const auto* state = static_cast<const LV2_State_Interface*> (dspDescriptor->extension_data (LV2_STATE__interface));
            state->restore (dsp, [] (LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                            {
                                auto& host = *static_cast<PlainLv2Host*> (handle);
                                *size = host.encodedState.size() + 1;
                                *type = host.map (LV2_ATOM__String);
                                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                                return host.encodedState.c_str();
                            }, this, 0, nullptr);
        }

        /** How a host's time:Position gives the musical position: as a running beat (Qtractor, jalv),
            or as a bar and the beat within it and nothing else (Ardour 7 and 8). */
        enum class PositionForm { runningBeat, barAndBarBeat };

        /** Runs the plug-in for blocks of `frames` frames, as a host does while its transport rolls.
            The first block's input carries a time:Position of the transport playing from `frame`
            at 120 beats a minute; the blocks after it carry nothing, as the host sends a position
            only when the transport starts, stops or jumps. As a running beat, the position is beat 2
            of the song in 4/4; as a bar and a beat in it, the middle of beat 3 of bar 2 in 6/8. */
        void play (int64_t frame, uint32_t frames, int blocks, PositionForm form = PositionForm::runningBeat)
        {
            for (int block = 0; block < blocks; ++block)
                runBlock (frames, [&] (LV2_Atom_Forge& forge)
                {
                    if (block != 0)
                        return;

                    LV2_Atom_Forge_Frame position;
                    lv2_atom_forge_frame_time (&forge, 0);
                    lv2_atom_forge_object (&forge, &position, 0, map (LV2_TIME__Position));
                    lv2_atom_forge_key (&forge, map (LV2_TIME__frame));          lv2_atom_forge_long (&forge, frame);
                    lv2_atom_forge_key (&forge, map (LV2_TIME__speed));          lv2_atom_forge_float (&forge, 1.0f);
                    lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute)); lv2_atom_forge_float (&forge, 120.0f);

                    if (form == PositionForm::runningBeat)
                    {
                        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar)); lv2_atom_forge_float (&forge, 4.0f);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__beatUnit));    lv2_atom_forge_int (&forge, 4);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__beat));        lv2_atom_forge_double (&forge, 2.0);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__bar));         lv2_atom_forge_long (&forge, 0);
                    }
                    else
                    {
                        // Ardour's order and types; bars and beats counted from 0.
                        lv2_atom_forge_key (&forge, map (LV2_TIME__barBeat));     lv2_atom_forge_float (&forge, 2.5f);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__bar));         lv2_atom_forge_long (&forge, 1);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__beatUnit));    lv2_atom_forge_int (&forge, 8);
                        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar)); lv2_atom_forge_float (&forge, 6.0f);
                    }

                    lv2_atom_forge_pop (&forge, &position);
                });
        }

        /** Sends the plug-in a parameter's value as Ardour's controls do (a patch:Set), in one block. */
        void setParameter (const std::string& id, float value)
        {
            runBlock (64, [&] (LV2_Atom_Forge& forge)
            {
                LV2_Atom_Forge_Frame set;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &set, 0, map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, map (LV2_PATCH__property)); lv2_atom_forge_urid (&forge, parameterUrid (id));
                lv2_atom_forge_key (&forge, map (LV2_PATCH__value));    lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &set);
            });
        }

        /** Asks for the parameters' values as Ardour does when it shows its controls: a patch:Get with
            no subject, and with a property only if one is named. Returns the values of the patch:Set
            messages on the plug-in's output after that block, by parameter ID. */
        std::map<std::string, float> askForParameters (const std::string& id = {})
        {
            runBlock (64, [&] (LV2_Atom_Forge& forge)
            {
                LV2_Atom_Forge_Frame get;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &get, 0, map (LV2_PATCH__Get));
                if (! id.empty())
                {
                    lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, parameterUrid (id));
                }
                lv2_atom_forge_pop (&forge, &get);
            });

            std::map<std::string, float> values;
            const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output);
            LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
            {
                if (event->body.type != map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
                if (object->body.otype != map (LV2_PATCH__Set) || property == nullptr || value == nullptr
                    || property->type != map (LV2_ATOM__URID) || value->type != map (LV2_ATOM__Float))
                    continue;
                for (const auto* parameter : { "text_r", "text_g", "text_b", "bg_r", "bg_g", "bg_b", "font_size" })
                    if (reinterpret_cast<const LV2_Atom_URID*> (property)->body == parameterUrid (parameter))
                        values[parameter] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
            return values;
        }

        LV2_URID map (const char* uri) { return lv2.map (uri); }

        /** A parameter's URID: the plug-in's URI, a colon, and the parameter's ID (its dsp.ttl). */
        LV2_URID parameterUrid (const std::string& id) { return map (("https://kelmiro.example/plugins/parchwillow:" + id).c_str()); }

        Display* display = nullptr;
        ::Window parent = 0, pluginWindow = 0;
        /** Every ui:touch call of the plug-in's window: the port, and whether it was grabbed. */
        std::vector<std::pair<uint32_t, bool>> touches;

    private:
        /** Runs the plug-in for one block, with the events that `forgeEvents` writes as its input. */
        void runBlock (uint32_t frames, const std::function<void (LV2_Atom_Forge&)>& forgeEvents)
        {
            // The bundle's ports, in its dsp.ttl: two audio inputs, two outputs, the atom input and
            // output, the latency, free-wheeling and enabled controls.
            if (std::exchange (activated, true) == false)
            {
                for (uint32_t port = 0; port < 4; ++port)
                    dspDescriptor->connect_port (dsp, port, audio[port].data());
                dspDescriptor->connect_port (dsp, 4, input);
                dspDescriptor->connect_port (dsp, 5, output);
                dspDescriptor->connect_port (dsp, 6, &latency);
                dspDescriptor->connect_port (dsp, 7, &freeWheeling);
                dspDescriptor->connect_port (dsp, 8, &enabled);
                dspDescriptor->activate (dsp);
            }

            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &lv2.uridMap);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input), sizeof (input));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            forgeEvents (forge);
            lv2_atom_forge_pop (&forge, &sequence);
            output[0] = { sizeof (output) - sizeof (LV2_Atom), map (LV2_ATOM__Chunk) };
            dspDescriptor->run (dsp, frames);
        }

        parchwillow::test::Lv2HostFeatures lv2;
        bool activated = false;
        std::array<std::vector<float>, 4> audio { std::vector<float> (4096), std::vector<float> (4096),
                                                  std::vector<float> (4096), std::vector<float> (4096) };
        alignas (16) LV2_Atom input[256] {}, output[4096] {};   // atoms hold 64-bit values
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        void* library = nullptr;
        const LV2_Descriptor* dspDescriptor = nullptr;
        const LV2UI_Descriptor* uiDescriptor = nullptr;
        LV2_Handle dsp = nullptr;
        LV2UI_Handle ui = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle host, uint32_t port, bool grabbed)
                            {
                                static_cast<PlainLv2Host*> (host)->touches.emplace_back (port, grabbed);
                            } };
        std::string encodedState;
    };

    /** The index of the port that the bundle's Turtle designates so (lv2:enabled, lv2:freeWheeling). */
    uint32_t designatedPortIndex (const juce::File& bundle, const char* designation)
    {
        const auto turtle = bundle.getChildFile ("dsp.ttl").loadFileAsString();
        const auto port = turtle.fromFirstOccurrenceOf (juce::String ("lv2:designation ") + designation, false, false);
        return (uint32_t) port.fromFirstOccurrenceOf ("lv2:index", false, false).getIntValue();
    }

    /** Every edit touches the enabled port and then the free-wheeling port, each grabbed and released:
        Qtractor 1.5 merges a change to the port it changed last into that earlier change, so an edit
        that touched only the port of the edit before would mark nothing. */
    bool isWholeEditTouches (const std::vector<std::pair<uint32_t, bool>>& touches, uint32_t enabled, uint32_t freeWheeling)
    {
        const std::pair<uint32_t, bool> edit[] { { enabled, true }, { enabled, false }, { freeWheeling, true }, { freeWheeling, false } };

        for (size_t i = 0; i < touches.size(); ++i)
            if (touches[i] != edit[i % 4])
                return false;
        return touches.size() % 4 == 0;
    }

    bool showsWindow (PlainLv2Host& host)
    {
        return host.idleUntil ([&] {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (host.display, host.pluginWindow, &attributes) && attributes.map_state == IsViewable;
        }, 5000);
    }

    /** A click into the notes and Ctrl+T: the notes become the time stamp of where the host's
        transport is. */
    void expectStamp (PlainLv2Host& host, const std::string& stamp)
    {
        const auto parent = juce::String ((juce::pointer_sized_uint) host.parent);
        ASSERT_EQ (host.runWhileIdling ({ "xdotool", "mousemove", "--window", parent, "250", "150", "click", "1" }), 0);
        ASSERT_EQ (host.runWhileIdling ({ "xdotool", "key", "ctrl+t" }), 0);
        EXPECT_TRUE (host.idleUntil ([&] { return host.savedNotes() == stamp; }, 5000))
            << "the notes hold \"" << host.savedNotes() << "\"";
    }
}

TEST (PlainParentWindow, AClickGivesTheNotesTheKeysThoughTheHostStampedTheWindowWithAnOldUserTime)
{
    PlainLv2Host host (juce::File (PARCHWILLOW_LV2_BUNDLE));
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";
    ASSERT_TRUE (showsWindow (host)) << "the plug-in's window was never shown";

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

TEST (PlainParentWindow, EditsInTheWindowTouchTheHostAndARestoreDoesNot)
{
    const juce::File bundle (PARCHWILLOW_LV2_BUNDLE);
    PlainLv2Host host (bundle);
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";
    ASSERT_TRUE (showsWindow (host)) << "the plug-in's window was never shown";
    const auto enabledPort = designatedPortIndex (bundle, "lv2:enabled");
    const auto freeWheelingPort = designatedPortIndex (bundle, "lv2:freeWheeling");
    ASSERT_GT (enabledPort, 0u);
    ASSERT_GT (freeWheelingPort, 0u);
    ASSERT_NE (enabledPort, freeWheelingPort);

    // Opening a session: the host's restore is no edit, and must not mark the session modified.
    host.restoreNotes ("from the session");
    host.idleFor (300);
    ASSERT_EQ (host.savedNotes(), "from the session");
    EXPECT_TRUE (host.touches.empty()) << host.touches.size() << " touches after a restore";

    // Typing: each edit is a touch of the enabled and the free-wheeling port, which changes no value.
    const auto parent = juce::String ((juce::pointer_sized_uint) host.parent);
    ASSERT_EQ (host.runWhileIdling ({ "xdotool", "mousemove", "--window", parent, "250", "150", "click", "1" }), 0);
    ASSERT_EQ (host.runWhileIdling ({ "xdotool", "key", "ctrl+End", "type", "--delay", "20", " typed" }), 0);
    ASSERT_TRUE (host.idleUntil ([&] { return host.savedNotes() == "from the session typed"; }, 5000))
        << "the notes hold \"" << host.savedNotes() << "\"";
    EXPECT_FALSE (host.touches.empty()) << "typing touched nothing";
    EXPECT_TRUE (isWholeEditTouches (host.touches, enabledPort, freeWheelingPort));

    // A click on the font size slider: a parameter's gesture, ended with a touch as well.
    const auto touchesAfterTyping = host.touches.size();
    ASSERT_EQ (host.runWhileIdling ({ "xdotool", "mousemove", "--window", parent, "300", "375", "click", "1" }), 0);
    EXPECT_TRUE (host.idleUntil ([&] { return host.touches.size() > touchesAfterTyping; }, 5000)) << "the slider touched nothing";
    EXPECT_TRUE (isWholeEditTouches (host.touches, enabledPort, freeWheelingPort));
}

TEST (PlainParentWindow, ATimeStampBetweenTheHostsPositionMessagesShowsWhereTheTransportIs)
{
    PlainLv2Host host (juce::File (PARCHWILLOW_LV2_BUNDLE));
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";
    ASSERT_TRUE (showsWindow (host)) << "the plug-in's window was never shown";

    // The transport plays from 1 s (beat 2 at 120 a minute) for a second: 100 blocks of 10 ms after
    // the one that tells the plug-in where it is. The stamp is the position of the last block run.
    host.play (48000, 480, 101);
    expectStamp (host, "[2.1 | 0:02.0] ");
}

TEST (PlainParentWindow, ATimeStampFromAHostThatGivesOnlyTheBarAndTheBeatInItHasBarAndBeat)
{
    PlainLv2Host host (juce::File (PARCHWILLOW_LV2_BUNDLE));
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";
    ASSERT_TRUE (showsWindow (host)) << "the plug-in's window was never shown";

    // Ardour's position: bar 2, half-way through beat 3, in 6/8, at 1 s; one block of 10 ms played.
    host.play (48000, 480, 1, PlainLv2Host::PositionForm::barAndBarBeat);
    expectStamp (host, "[2.3 | 0:01.0] ");
}

TEST (PlainParentWindow, APatchGetIsAnsweredWithTheValuesOfTheParametersItAsksFor)
{
    PlainLv2Host host (juce::File (PARCHWILLOW_LV2_BUNDLE));
    ASSERT_TRUE (host.isOpen()) << "the LV2 plug-in or its window did not open";

    // A value set by the host, and the others as they are in a fresh instance.
    host.setParameter ("font_size", 40.0f);
    host.setParameter ("text_g", 0.5f);
    const std::map<std::string, float> expected { { "text_r", 1.0f }, { "text_g", 0.5f }, { "text_b", 1.0f },
                                                  { "bg_r", 0.2f }, { "bg_g", 0.2f }, { "bg_b", 0.2f },
                                                  { "font_size", 40.0f } };
    const auto all = host.askForParameters();
    ASSERT_EQ (all.size(), expected.size()) << "the answer to a patch:Get holds " << all.size() << " parameters";
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (all.at (id), value, 1.0e-6f) << id;

    // A patch:Get for one property is answered with that one alone.
    EXPECT_EQ (host.askForParameters ("font_size"), (std::map<std::string, float> { { "font_size", 40.0f } }));
}

