// Typing into the plug-in's window with real X key events (xdotool), as a user in a host types: the
// text of every keyboard layout, dead keys and Compose, whatever the host process's locale; the host
// told of every edit and of nothing else; the slider's value box taking keys after the notes had them;
// keys the window does not use going on to the host's window.
//
// CTest runs these tests in a process left in the "C" locale, as hosts that never call setlocale are,
// with LANG=C, and runs the key and sequence tests again in a process set to a UTF-8 locale
// (PARCHWILLOW_HOST_LOCALE).

#include "LoadedPlugin.h"
#include "LocaleWatch.h"
#include "OpenWindow.h"
#include "HostedState.h"

#include <X11/XKBlib.h>

#include <clocale>
#include <dlfcn.h>

// Xlib names an event type KeyPress; here the name means JUCE's class.
#undef KeyPress

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    std::string describe (const juce::Array<juce::KeyPress>& keys)
    {
        juce::StringArray names;
        for (const auto& key : keys)
            names.add (key.getTextDescription());
        return "[" + names.joinIntoString (", ").toStdString() + "]";
    }

    /** Presses keys, named as X keysyms, one after the other. */
    bool pressKeys (const juce::String& keysyms)
    {
        juce::StringArray command { "xdotool", "key", "--delay", "40" };
        command.addTokens (keysyms, " ", {});
        return runWhileLooping (command) == 0;
    }

    /** Types text as xdotool's own keyboard, which reads its argument in a UTF-8 locale whatever
        the locale of the host process under test. xdotool types a character that the keymap lacks
        by binding it to a spare key for the moment of its press. */
    bool typeText (const char* utf8)
    {
        return runWhileLooping ({ "env", "LC_ALL=C.UTF-8", "xdotool", "type", juce::String::fromUTF8 (utf8) }) == 0;
    }

    /** Counts the times the plug-in told the host that its state changed (VST3's setDirty, which
        JUCE's hosting reports as a change of non-parameter state). */
    struct DirtyWatch final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        int count = 0;
    };

    juce::String processLocale() { return std::setlocale (LC_ALL, nullptr); }

    /** Waits until the window manager has handled everything sent to it so far. A burst of keymap
        changes keeps it busy for seconds (openbox takes its key grabs again for each), and a click
        it passes on that late lets the keys typed after it reach another window: the next test's.
        It answers a request for the frame a new window would get by setting a property on it, in
        turn. */
    bool waitForTheWindowManager()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto root = DefaultRootWindow (display);
        const auto window = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        const auto extents = XInternAtom (display, "_NET_FRAME_EXTENTS", False);

        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom (display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent (display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
        XFlush (display);

        auto answered = false;
        for (const auto end = juce::Time::getMillisecondCounter() + 60000; ! answered && juce::Time::getMillisecondCounter() < end;)
        {
            XEvent event;
            while (! answered && XCheckTypedWindowEvent (display, window, PropertyNotify, &event))
                answered = event.xproperty.atom == extents;

            runMessageLoop (20);
        }

        XDestroyWindow (display, window);
        XCloseDisplay (display);
        return answered;
    }

    /** Presses keys by their key codes, as the keyboard does, each in the layout group given with it,
        locked just before it as a desktop's layout switch (Alt+Shift, Super+Space, a panel) locks
        it. xdotool cannot: it presses a key by its symbol and picks the group itself. The key
        events come through the XTEST extension, loaded as xdotool loads it. */
    bool pressKeysInGroups (const std::vector<std::pair<KeySym, int>>& keysAndGroups)
    {
        using FakeKeyEvent = int (*) (Display*, unsigned int, Bool, unsigned long);
        auto* xtest = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        auto* fakeKeyEvent = xtest != nullptr ? reinterpret_cast<FakeKeyEvent> (::dlsym (xtest, "XTestFakeKeyEvent")) : nullptr;
        auto* display = XOpenDisplay (nullptr);
        const auto pressed = fakeKeyEvent != nullptr && display != nullptr;

        for (const auto& [keysym, group] : keysAndGroups)
        {
            if (! pressed)
                break;

            XkbLockGroup (display, XkbUseCoreKbd, (unsigned int) group);
            const auto keycode = XKeysymToKeycode (display, keysym);
            fakeKeyEvent (display, keycode, True, CurrentTime);
            fakeKeyEvent (display, keycode, False, CurrentTime);
            XFlush (display);
            runMessageLoop (40);
        }

        if (display != nullptr)
        {
            XkbLockGroup (display, XkbUseCoreKbd, 0);
            XCloseDisplay (display);
        }

        if (xtest != nullptr)
            ::dlclose (xtest);

        return pressed;
    }
}

TEST_F (LoadedPlugin, KeysOfEveryLayoutTypeWhatTheLayoutShows)
{
    // Each key is sent as the keysym a layout of that script gives; xdotool maps it to a spare
    // keycode for the moment of the press, as the X server would for a user of that layout.
    struct KeyCase { const char* what; const char* keys; bool typed; const char* arrives; };
    const KeyCase cases[] {
        { "Latin-1 keysym",               "eacute",                false, "\xc3\xa9" },
        { "Latin-1 keysym",               "ssharp",                false, "\xc3\x9f" },
        { "Unicode keysym",               "U2713",                 false, "\xe2\x9c\x93" },
        { "Unicode text (xdotool type)",  "\xd0\xb6\xd1\x83\xd0\xba \xe2\x9c\x93", true, "\xd0\xb6\xd1\x83\xd0\xba \xe2\x9c\x93" },
        { "Cyrillic legacy keysym",       "Cyrillic_zhe",          false, "\xd0\xb6" },
        { "Greek legacy keysym",          "Greek_alpha",           false, "\xce\xb1" },
        { "Hebrew legacy keysym",         "hebrew_aleph",          false, "\xd7\x90" },
        { "Arabic legacy keysym",         "Arabic_ain",            false, "\xd8\xb9" },
        { "Thai legacy keysym",           "Thai_kokai",            false, "\xe0\xb8\x81" },
        { "Latin-2 legacy keysym",        "lstroke",               false, "\xc5\x82" },
        { "Euro sign keysym",             "EuroSign",              false, "\xe2\x82\xac" },
        { "dead circumflex, e",           "dead_circumflex e",     false, "\xc3\xaa" },
        { "dead acute, a",                "dead_acute a",          false, "\xc3\xa1" },
        { "Compose, o, c",                "Multi_key o c",         false, "\xc2\xa9" },
        { "plain ASCII after them",       "a",                     false, "a" },
    };

    const auto localeBefore = processLocale();
    const auto setlocaleCallsBefore = LocaleWatch::setlocaleCalls.load();

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.click (250, 150));

    std::string before;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.typed ? typeText (c.keys) : pressKeys (c.keys));

        const auto expected = before + c.arrives;
        runMessageLoopUntil ([&] { return savedText (*plugin) == expected; }, 3000);
        const auto saved = savedText (*plugin);
        const auto arrived = saved.compare (0, before.size(), before) == 0 ? saved.substr (before.size()) : saved;

        std::cout << "[ keys     ] locale " << localeBefore << ", LANG " << juce::SystemStats::getEnvironmentVariable ("LANG", "(unset)")
                  << ": " << c.what << " (" << c.keys << "): expected \"" << c.arrives << "\", arrived \"" << arrived << "\"" << std::endl;
        EXPECT_EQ (arrived, c.arrives);
        before = saved;
    }

    EXPECT_EQ (processLocale(), localeBefore);
    EXPECT_EQ (LocaleWatch::setlocaleCalls.load(), setlocaleCallsBefore);
}

TEST_F (LoadedPlugin, KeysTypedThroughAChangingKeymapArriveWhole)
{
    // Tools that type for the user (password managers' auto-type, text expanders, xdotool) type a
    // character the layout lacks by binding it to a spare key, pressing the key, and binding the key
    // to nothing a few milliseconds later; the key's binding when it was pressed is all that tells
    // what it typed, and a window that handles the press later must still read that. xdotool's own
    // pace, several rounds (PARCHWILLOW_KEYMAP_ROUNDS sets how many, to run it long beside a GTK 3
    // field under the same load).
    const auto text = juce::String::fromUTF8 ("\xd0\xb6\xd1\x83\xd0\xba \xe2\x9c\x93 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "
                                              "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xe4\xbd\xa0\xe5\xa5\xbd \xce\xb1\xce\xb2\xce\xb3 ");
    const auto rounds = juce::SystemStats::getEnvironmentVariable ("PARCHWILLOW_KEYMAP_ROUNDS", "3").getIntValue();

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.click (250, 150));

    {
        // A host busy while the tool types (saving, drawing its mixer) handles the keys only after
        // the tool has bound the key to nothing again.
        SCOPED_TRACE ("typed while the host's message thread was busy");
        const auto before = savedText (*plugin);
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::StringArray { "env", "LC_ALL=C.UTF-8", "xdotool", "type", text }));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (30000));
        const auto expected = before + text.toStdString();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == expected; }, 5000))
            << "\"" << savedText (*plugin) << "\" arrived for \"" << expected << "\"";
        window.key ("ctrl+End");
    }

    int lost = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto before = savedText (*plugin);
        ASSERT_EQ (runWhileLooping ({ "env", "LC_ALL=C.UTF-8", "xdotool", "type", text }), 0);
        const auto expected = before + text.toStdString();
        runMessageLoopUntil ([&] { return savedText (*plugin) == expected; }, 3000);
        const auto saved = savedText (*plugin);

        if (saved != expected)
        {
            ++lost;
            ADD_FAILURE() << "round " << round << ": \"" << (saved.compare (0, before.size(), before) == 0 ? saved.substr (before.size()) : saved)
                          << "\" arrived for \"" << text << "\"";
            window.key ("ctrl+End");
        }
    }

    std::cout << "[ keymap   ] " << rounds - lost << " of " << rounds << " rounds arrived whole" << std::endl;
    EXPECT_TRUE (waitForTheWindowManager());
}

TEST_F (LoadedPlugin, SequencesThatCannotComposeEndAsInGtk)
{
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.click (250, 150));

    // What GTK 3's own input types for the same keys (gtk3-demo, checked by hand): dead keys that
    // cannot compose type their own characters and then the key; a key with no character ends the
    // sequence and is used up; Backspace takes a dead key back; a Compose sequence that cannot
    // compose is dropped with the key that ended it. A click drops a half-typed sequence.
    const std::pair<const char*, const char*> steps[] {
        { "x dead_acute q",                    "x\xc2\xb4q" },
        { "dead_acute dead_circumflex w",      "x\xc2\xb4q\xc2\xb4^w" },
        { "dead_grave Left z",                 "x\xc2\xb4q\xc2\xb4^w`z" },
        { "dead_tilde BackSpace y",            "x\xc2\xb4q\xc2\xb4^w`zy" },
        { "Multi_key q h",                     "x\xc2\xb4q\xc2\xb4^w`zyh" },
    };

    for (const auto& [keys, text] : steps)
    {
        ASSERT_TRUE (pressKeys (keys));
        EXPECT_TRUE (runMessageLoopUntil ([&, text = text] { return savedText (*plugin) == text; }, 5000))
            << keys << ": \"" << savedText (*plugin) << "\"";
    }

    const auto typed = savedText (*plugin);
    ASSERT_TRUE (pressKeys ("Multi_key"));
    ASSERT_TRUE (window.click (250, 150));   // the click puts the caret at the end
    ASSERT_TRUE (pressKeys ("o c"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == typed + "oc"; }, 5000)) << savedText (*plugin);
}

TEST_F (LoadedPlugin, EveryEditTellsTheHostAndNothingElseDoes)
{
    DirtyWatch dirty;
    plugin->addListener (&dirty);

    parchwillow::host::setComponentState (*plugin, StateBlob::blob ("notes", StateBlob::tree ({})));
    runMessageLoop (200);
    EXPECT_EQ (dirty.count, 0) << "a restore";

    {
        OpenWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        runMessageLoop (300);   // the pickers' first change messages
        EXPECT_EQ (dirty.count, 0) << "opening the window";

        parchwillow::host::setComponentState (*plugin, StateBlob::blob ("restored", StateBlob::tree ({})));
        runMessageLoop (300);
        EXPECT_EQ (dirty.count, 0) << "a restore into the open window";

        ASSERT_TRUE (window.click (250, 150));
        ASSERT_TRUE (window.type ("abc"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "restoredabc"; }));
        EXPECT_GE (dirty.count, 1) << "typing";
        EXPECT_LE (dirty.count, 3) << "typing: once per key at most";
        runMessageLoop (500);   // the text box starts a new undo step after a pause in typing

        for (const auto& [keys, text] : { std::pair { "BackSpace", "restoredab" }, { "ctrl+z", "restoredabc" } })
        {
            const auto countBefore = dirty.count;
            ASSERT_TRUE (pressKeys (keys));
            EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == text; })) << keys << ": " << savedText (*plugin);
            EXPECT_GT (dirty.count, countBefore) << keys;
        }

        const auto countBefore = dirty.count;
        ASSERT_TRUE (pressKeys ("Left Home ctrl+c"));   // moves and a copy change nothing
        runMessageLoop (300);
        EXPECT_EQ (dirty.count, countBefore) << "keys that change no text";
    }

    const auto countBeforeClosing = dirty.count;
    runMessageLoop (300);
    EXPECT_EQ (dirty.count, countBeforeClosing) << "closing the window";
    EXPECT_EQ (savedText (*plugin), "restoredabc");

    plugin->removeListener (&dirty);
}

TEST_F (LoadedPlugin, TheFontSizeBoxTakesTypedNumbersAfterTheNotesHadTheKeys)
{
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);

    ASSERT_TRUE (window.click (250, 150));
    ASSERT_TRUE (window.type ("notes"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "notes"; }));

    // The slider's value box sits at the right end of the control row. One click must give it the
    // caret with the number selected, so that typing replaces it.
    auto& fontSize = *plugin->getParameters()[6];
    ASSERT_TRUE (window.click (465, 375));
    ASSERT_TRUE (window.type ("36"));
    ASSERT_TRUE (pressKeys ("Return"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return fontSize.getCurrentValueAsText() == "36.00"; }, 5000))
        << fontSize.getCurrentValueAsText();
    EXPECT_EQ (savedText (*plugin), "notes");
}

TEST_F (LoadedPlugin, KeysTheWindowDoesNotUseGoOnToTheHost)
{
    /** The host's side of the window: a key that reaches it would work the host's shortcuts. */
    struct HostKeys final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            keys.add (key);
            return true;
        }

        bool received (const juce::KeyPress& key) const { return keys.contains (key); }

        juce::Array<juce::KeyPress> keys;
    } host;

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    window.editor->addKeyListener (&host);

    ASSERT_TRUE (window.click (250, 150));
    ASSERT_TRUE (window.type ("ab"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "ab"; }));

    // Keys the notes use stay with the plug-in; Ctrl+S and a function key, which nothing in the window
    // uses, reach the host.
    const juce::KeyPress save ('s', juce::ModifierKeys::ctrlModifier, 0), f5 (juce::KeyPress::F5Key);
    ASSERT_TRUE (pressKeys ("ctrl+s F5"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.received (save) && host.received (f5); }, 5000))
        << describe (host.keys) << " reached the host";
    EXPECT_FALSE (host.received (juce::KeyPress ('a')));
    EXPECT_EQ (savedText (*plugin), "ab");

    window.editor->removeKeyListener (&host);
}

TEST_F (LoadedPlugin, KeysTypeWhatTheKeymapSaysAfterItChanged)
{
    // People who write in two scripts switch layouts all day; xdotool changes the keymap for each
    // character the layout lacks. Each case changes the keymap while a fresh window is open and has
    // not been clicked yet, then the user clicks into the notes and types "zzz": the key of "z" in
    // the layout as it is then (on the German layout another key than on the US one).
    // (Keys typed in the same instant as the click can reach another window: after a burst of keymap
    // changes, the window manager passes the click on late, and the X focus follows it only then.)
    struct KeymapCase { const char* what; std::vector<juce::StringArray> commands; };
    const KeymapCase cases[] {
        { "characters the layout lacks, typed before the click",
          { { "env", "LC_ALL=C.UTF-8", "xdotool", "type",
              juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xe4\xbd\xa0\xe5\xa5\xbd") } } },
        { "layouts switched back and forth", { { "setxkbmap", "ru" }, { "setxkbmap", "us" }, { "setxkbmap", "de" }, { "setxkbmap", "us" } } },
        { "another layout in place", { { "setxkbmap", "ru" }, { "setxkbmap", "de" } } },
    };

    // The display is shared with the tests after this one: it goes back to the US layout.
    const juce::ScopeGuard usLayoutAgain { [] { runWhileLooping ({ "setxkbmap", "us" }); } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);

        for (const auto& command : c.commands)
            ASSERT_EQ (runWhileLooping (command), 0) << command.joinIntoString (" ");

        ASSERT_TRUE (window.click (250, 150));
        ASSERT_TRUE (window.key ("ctrl+End"));
        const auto before = savedText (*plugin);
        ASSERT_TRUE (window.type ("zzz"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == before + "zzz"; }, 5000))
            << "the notes hold \"" << savedText (*plugin) << "\", not \"" << before << "zzz\"";
    }
}

TEST_F (LoadedPlugin, KeysTypeInTheLayoutTheDesktopSwitchedTo)
{
    // Two layouts, as a user who writes in two scripts has them, and the desktop switching between
    // them while the notes have the keys: the key of "z" types "z" and then, a moment after the
    // switch, the Russian layout's "я", in order, and "z" again once switched back.
    ASSERT_EQ (runWhileLooping ({ "setxkbmap", "-layout", "us,ru" }), 0);
    const juce::ScopeGuard usLayoutAgain { [] { runWhileLooping ({ "setxkbmap", "us" }); } };

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.click (250, 150));

    ASSERT_TRUE (pressKeysInGroups ({ { XK_z, 0 }, { XK_z, 1 }, { XK_z, 1 }, { XK_z, 0 }, { XK_z, 1 }, { XK_z, 0 } }));
    const std::string ya = "\xd1\x8f";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "z" + ya + ya + "z" + ya + "z"; }, 5000))
        << "the notes hold \"" << savedText (*plugin) << "\"";
}
