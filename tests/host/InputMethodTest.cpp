// Chinese, Japanese and Korean typed through a real input method server (IBus with its pinyin,
// Anthy and Hangul engines, and Fcitx 5 with its pinyin, speaking XIM, as people who write these
// languages on Linux type) into the plug-in's window: the text the server commits reaches the notes
// whatever the host process's locale, a syllable being composed when the focus moves away is kept, a
// half-composed word goes with the window, keys typed quickly keep their order, and a server that
// hangs or dies neither freezes the host nor keeps the keys.
//
// CTest runs these in a process left in the "C" locale, and again in a UTF-8 one.

#include "HostedState.h"
#include "LoadedPlugin.h"
#include "LocaleWatch.h"
#include "OpenWindow.h"
#include "Screenshots.h"
#include "StateBlob.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    /** An input method server (one of the scripts beside this file: IBus or Fcitx 5, with one
        engine) speaking XIM, in a D-Bus session and a process group of its own, for one test. */
    class InputMethodServer
    {
    public:
        InputMethodServer (const char* script, const char* engine, const char* style)
        {
            int out[2];
            if (::pipe (out) != 0)
                return;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose (&actions, out[0]);

            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup (&attributes, 0);

            scriptName = script;
            const std::string path = std::string (PARCHWILLOW_TEST_SOURCE "/host/") + script;
            const char* argv[] { "dbus-run-session", "--", path.c_str(), engine, style, nullptr };
            if (posix_spawnp (&pid, argv[0], &actions, &attributes, const_cast<char**> (argv), environ) != 0)
                pid = 0;

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);
            ::close (out[1]);

            ready = pid != 0 && readsReady (out[0]);
            ::close (out[0]);
        }

        ~InputMethodServer()
        {
            if (pid == 0)
                return;

            // ibus-daemon leaves the session's process group for one of its own, with its servers.
            for (const auto group : { serverGroup, pid })
                if (group > 0)
                    ::kill (-group, SIGCONT), ::kill (-group, SIGTERM);

            // The next test's server must not find this one still holding the display's XIM
            // registration: wait until every process of both groups has ended.
            const auto allGone = [this]
            {
                ::waitpid (pid, nullptr, WNOHANG);
                return ! hasRunningProcesses (serverGroup) && ! hasRunningProcesses (pid);
            };

            for (int i = 0; i < 50 && ! allGone(); ++i)
                ::usleep (100 * 1000);

            for (const auto group : { serverGroup, pid })
                if (group > 0)
                    ::kill (-group, SIGKILL);

            ::waitpid (pid, nullptr, 0);

            for (int i = 0; i < 20 && ! allGone(); ++i)
                ::usleep (100 * 1000);
        }

        /** Sends a signal to the one process of the server's group whose command line names this. */
        bool signalProcess (const std::string& name, int signal) const
        {
            return ::system (("pkill -" + std::to_string (signal) + " --pgroup " + std::to_string (serverGroup)
                              + " -f " + name).c_str()) == 0;
        }

        /** Sends a signal to the server's script: SIGUSR1 starts the server (IBus's XIM side) again. */
        bool signalScript (int signal) const
        {
            return ::system (("pkill -" + std::to_string (signal) + " --pgroup " + std::to_string (pid)
                              + " -f " + scriptName).c_str()) == 0;
        }

        bool ready = false;

    private:
        /** Whether a process of the group is still running: one that has ended but that its parent
            (often init, which may take a second or two) has not yet reaped does not count. */
        static bool hasRunningProcesses (pid_t group)
        {
            if (group <= 0)
                return false;

            for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
            {
                // /proc/PID/stat: "pid (command) state ppid pgrp ...", the command in parentheses.
                const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
                const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

                if (fields.size() > 3 && fields[0] != "Z" && fields[2].getIntValue() == (int) group)
                    return true;
            }

            return false;
        }

        bool readsReady (int fd)
        {
            std::string output;
            // Other programs of the session may print lines of their own first.
            const auto readyLine = [&] { const auto at = output.find ("ready "); return at == 0 || (at != std::string::npos && output[at - 1] == '\n'); };

            for (int waited = 0; waited < 30000 && ! (readyLine() && output.find ('\n', output.find ("ready ")) != std::string::npos); waited += 100)
            {
                pollfd in { fd, POLLIN, 0 };
                if (::poll (&in, 1, 100) > 0)
                {
                    char buffer[256];
                    const auto count = ::read (fd, buffer, sizeof (buffer));
                    if (count <= 0)
                        break;
                    output.append (buffer, (size_t) count);
                }
            }
            if (! readyLine())
                return false;

            serverGroup = (pid_t) std::atoi (output.c_str() + output.find ("ready ") + 6);
            return serverGroup > 0;
        }

        pid_t pid = 0, serverGroup = 0;
        std::string scriptName;
    };

    /** Whether an XIM server of this name is registered on the display and running (it owns its
        registration's selection; a server that died leaves its name in XIM_SERVERS). */
    bool ximServerRuns (const char* name)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto atom = XInternAtom (display, ("@server=" + std::string (name)).c_str(), True);
        const auto runs = atom != None && XGetSelectionOwner (display, atom) != None;
        XCloseDisplay (display);
        return runs;
    }

    /** Presses keys, named as X keysyms, one after the other, as a user types them. */
    bool pressKeys (const juce::String& keysyms, int millisecondsApart = 120)
    {
        juce::StringArray command { "xdotool", "key", "--delay", juce::String (millisecondsApart) };
        command.addTokens (keysyms, " ", {});
        return runWhileLooping (command) == 0;
    }

    /** The smallest rectangle holding every pixel that differs between two images of a window. */
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

        return area;
    }

    const std::string nihao = "\xe4\xbd\xa0\xe5\xa5\xbd";   // 你好, the pinyin engine's first choice for "nihao"
}

class InputMethod : public LoadedPlugin
{
protected:
    void SetUp() override
    {
        // The input method a user names for the applications of a session; read when a text box first
        // takes the keys.
        ::setenv ("XMODIFIERS", modifiers(), 1);
        server = std::make_unique<InputMethodServer> (serverScript(), engine(), style());
        ASSERT_TRUE (server->ready) << serverScript() << " did not start with its " << engine() << " engine";

        LoadedPlugin::SetUp();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (setComponentState (*plugin, StateBlob::blob ("Notes: ", StateBlob::tree ({}))));
        localeCallsBefore = LocaleWatch::setlocaleCalls.load();
        window = std::make_unique<OpenWindow> (*plugin);
        ASSERT_NE (window->editor, nullptr);
        ASSERT_TRUE (window->clickToFocus (250, 150));
        ASSERT_TRUE (window->key ("ctrl+End"));
    }

    void TearDown() override
    {
        window.reset();
        LoadedPlugin::TearDown();
        server.reset();
    }

    virtual const char* serverScript() const   { return "ibus-xim-server.sh"; }
    virtual const char* modifiers() const      { return "@im=ibus"; }
    virtual const char* engine() const         { return "libpinyin"; }
    virtual const char* style() const          { return "default"; }
    virtual const char* serverProcess() const  { return "ibus-x11"; }   // the one that speaks XIM, as pkill finds it
    virtual const char* ximName() const        { return "ibus"; }

    /** Keys that compose a word: the server reports the word as it is composed, and the text box
        shows it at the caret, on the box's first line after "Notes: " (where the server's own
        windows, placed below the caret, do not reach), but no save holds it until the keys that
        commit it. */
    void expectCompositionShownAndNeverSaved (const juce::String& composingKeys, const juce::String& commitKeys,
                                              const std::string& committed, const juce::String& screenshot)
    {
        const auto before = window->grab();
        ASSERT_TRUE (pressKeys (composingKeys));

        const juce::Rectangle<int> firstLine (10, 10, 480, 28);   // the text box's, at 20 px
        juce::Image during;
        juce::Rectangle<int> changed;
        const auto shown = [&]
        {
            during = window->grab();
            changed = differingArea (before.getClippedImage (firstLine), during.getClippedImage (firstLine));
            return changed.getWidth() >= 12;   // more than the caret blinking
        };
        EXPECT_TRUE (runMessageLoopUntil (shown)) << changed.toString();

        runMessageLoop (1000);   // the rest of the word (for the screenshot; a server's first word is slow)
        keepScreenshot (window->grab(), screenshot);
        EXPECT_EQ (savedText (*plugin), "Notes: ");

        ASSERT_TRUE (pressKeys (commitKeys));
        EXPECT_TRUE (savedTextBecomes ("Notes: " + committed)) << savedText (*plugin);
    }

    /** The server dies, keys type without it, the user starts it again: a moment later, with no
        click, the next word composes through it. */
    void expectTheNextWordComposedOnceTheServerIsStartedAgain()
    {
        ASSERT_TRUE (pressKeys ("n i h a o space"));
        ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

        ASSERT_TRUE (server->signalProcess (serverProcess(), SIGKILL));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! ximServerRuns (ximName()); }));
        ASSERT_TRUE (pressKeys ("a b c"));
        ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao + "abc")) << savedText (*plugin);

        ASSERT_TRUE (server->signalScript (SIGUSR1));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ximServerRuns (ximName()); }, 10000));
        runMessageLoop (500);
        ASSERT_TRUE (pressKeys ("n i h a o space"));
        EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + "abc" + nihao)) << savedText (*plugin);
    }

    /** The server stops answering after a burst of keys, and the user pauses, waiting for them: they
        type without it within the time README gives (about 1.5 s once the server has committed a
        word), with no further key to set it off; each once, when the server answers again. */
    void expectABurstTypedIntoAHungServerToShowWhileTheUserPauses()
    {
        ASSERT_TRUE (pressKeys ("n i h a o space"));
        ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

        ASSERT_TRUE (server->signalProcess (serverProcess(), SIGSTOP));
        ASSERT_TRUE (pressKeys ("a b c"));
        const auto typed = "Notes: " + nihao + "abc";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == typed; }, 4000)) << savedText (*plugin);

        ASSERT_TRUE (server->signalProcess (serverProcess(), SIGCONT));
        runMessageLoop (2000);
        EXPECT_EQ (savedText (*plugin), typed);
    }

    bool savedTextBecomes (const std::string& text)
    {
        return runMessageLoopUntil ([&] { return savedText (*plugin) == text; });
    }

    std::unique_ptr<InputMethodServer> server;
    std::unique_ptr<OpenWindow> window;
    int localeCallsBefore = 0;
};

TEST_F (InputMethod, PinyinTypedThroughTheServerReachesTheNotes)
{
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

    // Keys that the engine does not use while nothing is being composed come back and type as usual.
    ASSERT_TRUE (pressKeys ("Return BackSpace exclam"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + "\xef\xbc\x81")) << savedText (*plugin);   // the engine's full-width "!"

    EXPECT_EQ (LocaleWatch::setlocaleCalls.load(), localeCallsBefore) << "the host's process locale was switched";
}

TEST_F (InputMethod, AWordBeingComposedIsShownAtTheCaretAndNeverSaved)
{
    expectCompositionShownAndNeverSaved ("n i h a o", "space", nihao, "ibus-pinyin-composing.png");
}

TEST_F (InputMethod, AWordComposedInTheMiddleOfALinePushesTheRestAside)
{
    ASSERT_TRUE (pressKeys ("1 2 Left"));
    ASSERT_TRUE (savedTextBecomes ("Notes: 12")) << savedText (*plugin);

    // The "2" after the caret moves aside for the word being composed, as it will once the word is
    // committed: it shows to the right of where the word ends, and nothing composed is saved.
    const auto before = window->grab();
    ASSERT_TRUE (pressKeys ("n i h a o"));
    runMessageLoop (1500);
    const auto during = window->grab();
    keepScreenshot (during, "ibus-pinyin-composing-mid-line.png");
    EXPECT_EQ (savedText (*plugin), "Notes: 12");

    // The "2" as the box drew it before (the first line's last inked columns), found again further
    // right while the word is composed: the same pixels, give or take the smoothing of its edges.
    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
    const auto background = brightness (before, 480, 20);
    int lastInked = -1;
    for (int x = 12; x < 480; ++x)
        for (int y = 12; y < 36; ++y)
            if (std::abs (brightness (before, x, y) - background) > 0.5f)
                lastInked = x;
    ASSERT_GT (lastInked, 20);
    const int glyphWidth = 8, glyphLeft = lastInked - glyphWidth + 1;
    const auto differenceAt = [&] (int shift)
    {
        float difference = 0.0f;
        for (int x = 0; x < glyphWidth; ++x)
            for (int y = 12; y < 36; ++y)
                difference += std::abs (brightness (during, glyphLeft + shift + x, y) - brightness (before, glyphLeft + x, y));
        return difference;
    };
    int bestShift = 0;
    for (int shift = 0; shift < 200; ++shift)
        if (differenceAt (shift) < differenceAt (bestShift))
            bestShift = shift;
    EXPECT_GE (bestShift, 10) << "the text after the caret did not move aside (best match " << bestShift << " px to the right)";
    EXPECT_LT (differenceAt (bestShift), 0.1f * glyphWidth * 24) << "the text after the caret is not shown";

    ASSERT_TRUE (pressKeys ("space"));
    EXPECT_TRUE (savedTextBecomes ("Notes: 1" + nihao + "2")) << savedText (*plugin);
}

TEST_F (InputMethod, AHalfComposedWordGoesWithTheWindow)
{
    ASSERT_TRUE (pressKeys ("n i h a o space n i"));
    ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

    window.reset();   // the host closes the window with "ni" still being composed
    runMessageLoop (300);
    EXPECT_EQ (savedText (*plugin), "Notes: " + nihao);

    // The server starts afresh for the next window.
    window = std::make_unique<OpenWindow> (*plugin);
    ASSERT_TRUE (window->clickToFocus (250, 150));
    ASSERT_TRUE (window->key ("ctrl+End"));
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + nihao)) << savedText (*plugin);
}

TEST_F (InputMethod, AServerThatDiesLeavesTheCommittedTextAndTheKeys)
{
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

    ASSERT_TRUE (server->signalProcess ("ibus-x11", SIGKILL));
    runMessageLoop (500);

    ASSERT_TRUE (pressKeys ("a b c"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + "abc")) << savedText (*plugin);
}

TEST_F (InputMethod, KeysTypedWhileTheServerDiesAllArriveInOrder)
{
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

    // The server is killed while the user types, a key every 120 ms: the keys it was given and never
    // answered, and every key after them, type as without it, in order.
    std::thread killer ([this] { juce::Thread::sleep (700); server->signalProcess ("ibus-x11", SIGKILL); });
    const auto pressed = pressKeys ("a b c d e f g h i j k l m n o p q r s t");
    killer.join();
    ASSERT_TRUE (pressed);
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + "abcdefghijklmnopqrst")) << savedText (*plugin);
}

TEST_F (InputMethod, AServerStartedAgainComposesTheNextWordWithNoClick)
{
    expectTheNextWordComposedOnceTheServerIsStartedAgain();
}

TEST_F (InputMethod, KeysTypedWhileTheServerHangsArriveOnceAndInOrder)
{
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    ASSERT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);

    // The server stops answering while the user types on, a key every 120 ms: the keys it took and
    // never answered, and every key after them, type as without it, each once and in order.
    ASSERT_TRUE (server->signalProcess ("ibus-x11", SIGSTOP));
    ASSERT_TRUE (pressKeys ("a b c d e f g h i j k l m n o p q r s t"));
    const auto typed = "Notes: " + nihao + "abcdefghijklmnopqrst";
    EXPECT_TRUE (savedTextBecomes (typed)) << savedText (*plugin);

    // It answers again: what it still held of those keys types nothing a second time, and the next
    // keys compose through it again, with no click needed.
    ASSERT_TRUE (server->signalProcess ("ibus-x11", SIGCONT));
    runMessageLoop (2000);
    EXPECT_EQ (savedText (*plugin), typed);
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    EXPECT_TRUE (savedTextBecomes (typed + nihao)) << savedText (*plugin);
}

TEST_F (InputMethod, ABurstTypedIntoAHungServerShowsWhileTheUserPauses)
{
    expectABurstTypedIntoAHungServerToShowWhileTheUserPauses();
}

//==============================================================================
class KoreanInputMethod : public InputMethod
{
protected:
    const char* engine() const override { return "hangul"; }
};

TEST_F (KoreanInputMethod, ASyllableBeingComposedIsKeptWhenTheFocusMovesAway)
{
    // Dubeolsik: a b make 뮤; g k s begin the next syllable, 한, which is still being composed.
    const std::string myu = "\xeb\xae\xa4", han = "\xed\x95\x9c";
    ASSERT_TRUE (pressKeys ("a b g k s"));
    ASSERT_TRUE (savedTextBecomes ("Notes: " + myu)) << savedText (*plugin);

    // The user clicks another of the host's windows (its Save button, say): the server commits the
    // syllable, and it belongs in the notes and the next save.
    juce::Component hostWindow;
    hostWindow.setBounds (700, 100, 200, 200);
    hostWindow.setWantsKeyboardFocus (true);
    hostWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    hostWindow.setVisible (true);
    runMessageLoop (500);
    ASSERT_TRUE (runWhileLooping ({ "xdotool", "mousemove", "--window", juce::String ((juce::pointer_sized_uint) hostWindow.getWindowHandle()),
                                    "100", "100", "click", "1" }) == 0);
    EXPECT_TRUE (savedTextBecomes ("Notes: " + myu + han)) << savedText (*plugin);

    // Back in the notes, typing goes on after it.
    ASSERT_TRUE (window->clickToFocus (250, 150));
    ASSERT_TRUE (window->key ("ctrl+End"));
    ASSERT_TRUE (pressKeys ("r k space"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + myu + han + "\xea\xb0\x80 ")) << savedText (*plugin);   // 가 and a space
}

//==============================================================================
class JapaneseInputMethod : public InputMethod
{
protected:
    const char* engine() const override { return "anthy"; }
};

TEST_F (JapaneseInputMethod, AWordConvertedThroughTheServerReachesTheNotes)
{
    // Romaji typed in hiragana mode make にほんご; space converts it, Return commits the conversion.
    ASSERT_TRUE (pressKeys ("n i h o n g o space Return"));
    EXPECT_TRUE (savedTextBecomes ("Notes: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")) << savedText (*plugin);   // 日本語
}

TEST_F (JapaneseInputMethod, AConversionBeingChosenIsShownAtTheCaretAndNeverSaved)
{
    // The conversion, 日本語, shown (with the segment being converted highlighted) until Return.
    expectCompositionShownAndNeverSaved ("n i h o n g o space", "Return", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                         "ibus-anthy-converting.png");
}

//==============================================================================
class FcitxInputMethod : public InputMethod
{
protected:
    const char* serverScript() const override   { return "fcitx5-xim-server.sh"; }
    const char* modifiers() const override      { return "@im=fcitx"; }
    const char* engine() const override         { return "pinyin"; }
    const char* serverProcess() const override  { return "^fcitx5"; }
    const char* ximName() const override        { return "fcitx"; }
};

TEST_F (FcitxInputMethod, PinyinTypedThroughTheServerReachesTheNotes)
{
    ASSERT_TRUE (pressKeys ("n i h a o space"));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);
}

TEST_F (FcitxInputMethod, KeysTypedQuicklyKeepTheirOrder)
{
    // Keys that move the caret come back from the server while the keys typed after them are already
    // on their way to it: each comes back in its place, none is sent to the server twice, and what
    // the server composes from the keys after them is not thrown away when the caret moves.
    ASSERT_TRUE (pressKeys ("n i h a o space Home End Left Right n i h a o space Home End Left Right n i h a o space", 15));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao + nihao + nihao)) << savedText (*plugin);
}

TEST_F (FcitxInputMethod, AServerStartedAgainComposesTheNextWordWithNoClick)
{
    expectTheNextWordComposedOnceTheServerIsStartedAgain();
}

TEST_F (FcitxInputMethod, ABurstTypedIntoAHungServerShowsWhileTheUserPauses)
{
    expectABurstTypedIntoAHungServerToShowWhileTheUserPauses();
}

TEST_F (FcitxInputMethod, AServerSlowOverItsFirstWordLosesNoKey)
{
    // An engine may take seconds over its first key while it loads its dictionaries (Fcitx 5's pinyin
    // does on a busy machine): the keys typed meanwhile wait for it, rather than type without it
    // while it holds the ones before them.
    ASSERT_TRUE (server->signalProcess (serverProcess(), SIGSTOP));
    ASSERT_TRUE (pressKeys ("n i h a o"));
    runMessageLoop (3000);
    ASSERT_TRUE (pressKeys ("space"));
    runMessageLoop (300);
    ASSERT_TRUE (server->signalProcess (serverProcess(), SIGCONT));
    EXPECT_TRUE (savedTextBecomes ("Notes: " + nihao)) << savedText (*plugin);
}

//==============================================================================
class FcitxOnTheSpot : public FcitxInputMethod
{
protected:
    const char* style() const override   { return "on-the-spot"; }
};

TEST_F (FcitxOnTheSpot, AWordBeingComposedIsShownAtTheCaretAndNeverSaved)
{
    expectCompositionShownAndNeverSaved ("n i h a o", "space", nihao, "fcitx5-pinyin-composing.png");
}
