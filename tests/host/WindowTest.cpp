// The plug-in's window in a real X window (the test command runs under Xvfb), driven with real mouse
// and key events, as a user in a host drives it.

#include "LoadedPlugin.h"
#include "LocaleWatch.h"
#include "OpenWindow.h"
#include "HostedState.h"
#include "Screenshots.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    /** Notes of plain words and lines, as long as asked. */
    std::string wordsOfSize (size_t bytes)
    {
        static const std::string line = "a line of a long session log, with words to lay out\n";
        std::string text;
        while (text.size() < bytes)
            text += line;
        text.resize (bytes);
        return text;
    }

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
            && std::abs (a.getBlue() - b.getBlue()) <= 1;
    }
}

class PluginWindow : public LoadedPlugin
{
protected:
    void SetUp() override
    {
        LoadedPlugin::SetUp();
        if (plugin == nullptr)
            return;
        window = std::make_unique<OpenWindow> (*plugin);
        ASSERT_NE (window->editor, nullptr);
    }

    void TearDown() override
    {
        window.reset();
        LoadedPlugin::TearDown();
    }

    std::unique_ptr<OpenWindow> window;
};

// A window's paint reaches the X server as it is made: it once stayed in Xlib's buffer until the
// next tick of JUCE's repaint timer flushed it (up to 10 ms later, on a display that gives no refresh
// rate), and the paint after it waited for its completion. Read here from a second connection to the
// server while this one's message loop does not run.
TEST (JuceWindow, APaintIsOnTheScreenWithoutWaitingForTheMessageLoop)
{
    struct Filled final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour { juce::Colours::red };
    } window;

    window.setBounds (50, 50, 120, 90);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto windowId = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto shown = [&] (juce::Colour colour)
    {
        XImage* image = XGetImage (display, windowId, 10, 10, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const auto pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel == (colour.getARGB() & 0xffffff);
    };

    ASSERT_TRUE (runMessageLoopUntil ([&] { return shown (juce::Colours::red); }));
    runMessageLoop (200);   // the last paint's completion comes back

    window.colour = juce::Colours::green;
    window.repaint();
    window.getPeer()->performAnyPendingRepaintsNow();

    bool green = false;
    for (int waited = 0; waited < 1000 && ! green; waited += 5)
    {
        green = shown (juce::Colours::green);
        if (! green)
            juce::Thread::sleep (5);
    }

    EXPECT_TRUE (green) << "the paint is not on the screen";
    XCloseDisplay (display);
}

TEST_F (PluginWindow, OpensAt500By400AndPaintsItsLayout)
{
    EXPECT_EQ (window->editor->getWidth(), 500);
    EXPECT_EQ (window->editor->getHeight(), 400);

    const auto shot = window->grab();
    keepScreenshot (shot, "editor-default.png");
    ASSERT_EQ (shot.getWidth(), 500);
    ASSERT_EQ (shot.getHeight(), 400);

    const juce::Colour border (0xff555555);
    for (const auto& p : { juce::Point<int> (3, 3), juce::Point<int> (496, 200), juce::Point<int> (250, 357),
                           juce::Point<int> (200, 396) })
        EXPECT_TRUE (near (shot.getPixelAt (p.x, p.y), border)) << p.toString() << " " << shot.getPixelAt (p.x, p.y).toDisplayString (false);

    // The text box: 33 33 33 as the parameters start, or 32 32 32 once the background picker's first
    // change has been applied and the box repainted.
    const auto box = shot.getPixelAt (250, 200);
    EXPECT_TRUE (near (box, juce::Colour (0xff333333)) || near (box, juce::Colour (0xff323232))) << box.toDisplayString (false);

    // The control row: two buttons and the slider paint over the border colour.
    for (const auto& p : { juce::Point<int> (20, 365), juce::Point<int> (116, 365) })
        EXPECT_FALSE (near (shot.getPixelAt (p.x, p.y), border)) << p.toString();
}

TEST_F (PluginWindow, KeepsTheSizeTheUserGaveItForAsLongAsTheInstanceLives)
{
    const auto stateBefore = getComponentState (*plugin);

    // The corner dragged with the mouse, from (491, 391) by 200 right and 150 down.
    ASSERT_EQ (runWhileLooping ({ "xdotool", "mousemove", "--window", window->windowId(), "491", "391", "mousedown", "1",
                                  "mousemove", "--window", window->windowId(), "591", "466",
                                  "mousemove", "--window", window->windowId(), "691", "541", "mouseup", "1" }), 0);
    runMessageLoopUntil ([&] { return window->editor->getWidth() == 700 && window->editor->getHeight() == 550; });
    ASSERT_EQ (window->editor->getBounds().getBottomRight(), juce::Point<int> (700, 550));

    // Closed and opened again, as a host does: as large as it was left, and laid out for that size.
    window.reset();
    window = std::make_unique<OpenWindow> (*plugin);
    ASSERT_NE (window->editor, nullptr);
    EXPECT_EQ (window->editor->getBounds().getBottomRight(), juce::Point<int> (700, 550));
    const auto shot = window->grab();
    keepScreenshot (shot, "editor-kept-size.png");
    ASSERT_EQ (shot.getBounds().getBottomRight(), juce::Point<int> (700, 550));
    const auto box = shot.getPixelAt (600, 400);
    EXPECT_TRUE (near (box, juce::Colour (0xff333333)) || near (box, juce::Colour (0xff323232))) << box.toDisplayString (false);

    // The size is no part of the saved state: the state is as it was, and an instance restored from
    // it, as a reopened project makes, opens at 500 x 400.
    const auto stateAfter = getComponentState (*plugin);
    EXPECT_TRUE (stateAfter == stateBefore);
    auto restored = loadFreshInstance();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (setComponentState (*restored, stateAfter));
    OpenWindow restoredWindow (*restored);
    ASSERT_NE (restoredWindow.editor, nullptr);
    EXPECT_EQ (restoredWindow.editor->getBounds().getBottomRight(), juce::Point<int> (500, 400));
}

TEST_F (PluginWindow, PickerOpensAboveTheControlRow)
{
    ASSERT_TRUE (window->click (58, 375));   // "Text Color"

    juce::Image shot;
    runMessageLoopUntil ([&] { shot = window->grab(); return near (shot.getPixelAt (250, 120), juce::Colour (0xffffffff)); });
    keepScreenshot (shot, "editor-text-picker.png");

    const auto box = shot.getPixelAt (250, 60);
    EXPECT_TRUE (near (box, juce::Colour (0xff333333)) || near (box, juce::Colour (0xff323232))) << box.toDisplayString (false);
    EXPECT_TRUE (near (shot.getPixelAt (250, 107), juce::Colour (0xff555555)));   // the gap under the shrunk box

    // The picker's strip: its colour preview at the top shows white text colour.
    EXPECT_TRUE (near (shot.getPixelAt (250, 120), juce::Colour (0xffffffff))) << shot.getPixelAt (250, 120).toDisplayString (false);

    ASSERT_TRUE (window->click (58, 375));
    juce::Image closed;
    runMessageLoopUntil ([&] { closed = window->grab(); return near (closed.getPixelAt (250, 200), juce::Colour (0xff323232)); });
    EXPECT_TRUE (near (closed.getPixelAt (250, 200), juce::Colour (0xff323232))) << closed.getPixelAt (250, 200).toDisplayString (false);
}

TEST_F (PluginWindow, TypedTextIsSavedWhileOpenAndRestoresReachTheOpenWindow)
{
    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->type ("Typed in the window"));
    ASSERT_TRUE (window->key ("Return"));
    runMessageLoopUntil ([&] { return savedText (*plugin) == "Typed in the window\n"; });
    EXPECT_EQ (savedText (*plugin), "Typed in the window\n");

    // A restore from the host's own thread while the window is open.
    std::thread host ([this] {
        parchwillow::host::setComponentState (*plugin, StateBlob::blob ("Restored notes", StateBlob::tree ({})));
    });
    host.join();
    runMessageLoop (300);
    EXPECT_EQ (savedText (*plugin), "Restored notes");

    // Typing at the end of the box now adds to the restored text, so the box shows it.
    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->key ("ctrl+End"));
    ASSERT_TRUE (window->type ("!"));
    runMessageLoopUntil ([&] { return savedText (*plugin) == "Restored notes!"; });
    EXPECT_EQ (savedText (*plugin), "Restored notes!");

    window.reset();   // the host closes the window
    EXPECT_EQ (savedText (*plugin), "Restored notes!");
}

TEST_F (PluginWindow, ClosingAfterARestoreKeepsTheRestoredText)
{
    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->type ("old"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "old"; }));

    parchwillow::host::setComponentState (*plugin, StateBlob::blob ("restored", StateBlob::tree ({})));
    window.reset();
    EXPECT_EQ (savedText (*plugin), "restored");
}

TEST_F (PluginWindow, HostileRestoresWhileOpenLeaveItShowingTheRestoredText)
{
    // Random bytes, except CR (the box shows CR LF as LF). They include the bidi paragraph separators
    // U+001C to U+001E, U+0085 (C2 85) and U+2029 (E2 80 A9) inside words, past which JUCE's text
    // shaper once read its bidi levels.
    juce::Random random (20261213);
    juce::MemoryBlock garbage (4096, true);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        if (const auto byte = random.nextInt (256); byte != '\r')
            garbage[i] = (char) byte;

    const auto hugeCount = [] {
        juce::MemoryOutputStream out;
        out << "counts";
        out.writeByte (0);
        out.writeString ("Parameters");
        out.writeCompressedInt (0);
        out.writeCompressedInt (0x7fffffff);   // children the data does not hold
        return out.getMemoryBlock();
    }();

    // One word longer than the 65,535 characters that the box once counted per word in 16 bits, so
    // that its end and the box's idea of its end parted.
    std::string longWord;
    for (int i = 0; i < 100000; ++i)
        longWord += (char) ('a' + i % 26);

    // A 16 MiB note in the plain build. The instrumented builds, many times slower, take the same
    // paths with 1 MiB.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr size_t longNoteBytes = 1 << 20;
   #else
    constexpr size_t longNoteBytes = 16 << 20;
   #endif

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "garbage",        garbage },
        { "huge counts",    hugeCount },
        { "invalid UTF-8",  StateBlob::blob ("bad \xff\xc0\xaf \xed\xa0\x80 text", StateBlob::tree ({})) },
        { "separators",     StateBlob::blob ("one\xe2\x80\xa9" "two\x1c" "three\xc2\x85" "four\x1d\x1e" "five",
                                             StateBlob::tree ({})) },
        { "long word",      StateBlob::blob (longWord, StateBlob::tree ({})) },
        { "long note",      StateBlob::blob (wordsOfSize (longNoteBytes), StateBlob::tree ({})) },
    };

    for (const auto& [name, state] : cases)
    {
        SCOPED_TRACE (name);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::thread host ([&, &state = state] { parchwillow::host::setComponentState (*plugin, state); });
        host.join();
        runMessageLoop (300);
        const auto shown = juce::Time::getMillisecondCounterHiRes();
        const auto restored = savedText (*plugin);

        // The window still takes keys, and what it holds is the restored text: typing at its end
        // saves that text with the key after it.
        ASSERT_TRUE (window->click (250, 150));
        ASSERT_TRUE (window->key ("ctrl+End"));
        ASSERT_TRUE (window->type ("!"));

        // A long note takes the box a while to lay out again after the key; the loop keeps running.
        auto saved = savedText (*plugin);
        for (int wait = 0; wait < 300 && saved == restored; ++wait)
        {
            runMessageLoop (100);
            saved = savedText (*plugin);
        }

        EXPECT_TRUE (saved == restored + "!") << "saved " << saved.size() << " bytes, from \"" << saved.substr (0, 40)
                                              << "\" to \"" << saved.substr (saved.size() - juce::jmin<size_t> (saved.size(), 40)) << "\"";
        std::cout << "[ figures  ] " << name << ": restored and shown in " << juce::roundToInt (shown - started)
                  << " ms, then a click, ctrl+End and a key saved in "
                  << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - shown) << " ms" << std::endl;
    }
}

// Every paint of a selection once worked out the outline of all of it, one rectangle per word, each
// compared with all those before it: Ctrl+A in a note of 200 KiB kept the host's message thread busy
// for minutes. The window now paints the selection it shows, and the key after it replaces it all.
TEST_F (PluginWindow, SelectingAllOfALongNoteAndTypingReplacesIt)
{
    // A list of short lines: the outline of a selection over it was made of one rectangle per line.
    std::string note;
    for (int item = 0; note.size() < (200 << 10); ++item)
        note += "- " + std::string ((size_t) (1 + item % 7), 'x') + "\n";
    parchwillow::host::setComponentState (*plugin, StateBlob::blob (note, StateBlob::tree ({})));
    runMessageLoop (300);
    ASSERT_TRUE (savedText (*plugin) == note);

    // Each key and the caret's blinks over the selection are painted: without the fix, each paint
    // took 25 seconds here, and the sequence a minute; with it, a few seconds at most (the keys are
    // typed by another process, which a loaded machine can hold up).
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->key ("ctrl+Home"));
    ASSERT_TRUE (window->key ("shift+ctrl+End"));
    ASSERT_TRUE (window->key ("ctrl+a"));
    runMessageLoop (1000);
    ASSERT_TRUE (window->type ("z"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "z"; }));
    EXPECT_EQ (savedText (*plugin).substr (0, 40), "z");
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << "[ figures  ] selecting all of " << note.size() << " bytes and typing over it: " << seconds << " s" << std::endl;
    EXPECT_LT (seconds, 20.0) << "the window kept the host's message thread busy";
}

TEST_F (PluginWindow, HostValuesThatAreNotNumbersGiveAZeroChannelAndTheDefaultFont)
{
    // Sent as a host sends automation: to the controller, and as changes in the next process call.
    struct Case { int index; const char* id; float away; double taken; };
    const Case cases[] { { 0, "text_r", 0.5f, 0.0 }, { 3, "bg_r", 0.6f, 0.0 }, { 6, "font_size", 0.5f, 20.0 } };

    const auto send = [&] (const std::function<float (const Case&)>& valueOf)
    {
        for (const auto& c : cases)
            parameter (c.index).setValueNotifyingHost (valueOf (c));

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        runMessageLoop (300);
    };

    // Away from where the values will land first, with text in the box, so that the font is applied.
    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->type ("Aa"));
    send ([] (const Case& c) { return c.away; });
    send ([] (const Case&) { return std::numeric_limits<float>::quiet_NaN(); });

    const auto saved = StateBlob::parse (parchwillow::host::getComponentState (*plugin));
    EXPECT_EQ (saved.textBytes, "Aa");
    for (const auto& c : cases)
        EXPECT_EQ (StateBlob::values (saved.tree).at (c.id), c.taken) << c.id;

    // The open window shows the background with no red in it at once, and so does the window opened
    // again as a host does.
    const auto expectBackgroundWithoutRed = [&] (const char* when)
    {
        const auto box = window->grab().getPixelAt (250, 200);
        EXPECT_TRUE (near (box, juce::Colour (0xff003333))) << when << ": " << box.toDisplayString (false);
    };

    expectBackgroundWithoutRed ("while open");
    window.reset();
    window = std::make_unique<OpenWindow> (*plugin);
    ASSERT_NE (window->editor, nullptr);
    expectBackgroundWithoutRed ("opened again");
}

TEST_F (PluginWindow, CtrlTStampsThePlayHeadsPositionAtTheCaret)
{
    struct SettablePlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    } playHead;

    // 120 BPM in 4/4, as the host's transport gives it at 48 kHz.
    const auto moveTo = [&] (double seconds)
    {
        const auto ppq = seconds * 2.0;
        playHead.position.setTimeInSamples ((juce::int64) std::llround (seconds * 48000.0));
        playHead.position.setTimeInSeconds (seconds);
        playHead.position.setBpm (120.0);
        playHead.position.setPpqPosition (ppq);
        playHead.position.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        playHead.position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    };

    plugin->setPlayHead (&playHead);
    moveTo (42.5);

    ASSERT_TRUE (window->click (250, 150));
    ASSERT_TRUE (window->type ("Kick "));
    ASSERT_TRUE (window->key ("ctrl+t"));
    ASSERT_TRUE (window->type ("too loud"));
    ASSERT_TRUE (window->key ("Return"));

    moveTo (3725.25);
    ASSERT_TRUE (window->key ("ctrl+t"));
    ASSERT_TRUE (window->type ("vocal pitch"));

    const std::string expected = "Kick [22.2 | 0:42.5] too loud\n[1863.3 | 1:02:05.3] vocal pitch";
    runMessageLoopUntil ([&] { return savedText (*plugin) == expected; });
    EXPECT_EQ (savedText (*plugin), expected);
    runMessageLoop (300);   // the last key's paint
    keepScreenshot (window->grab(), "editor-time-stamps.png");

    plugin->setPlayHead (nullptr);
}

TEST_F (LoadedPlugin, OpeningAndTypingLeaveTheProcessLocaleAlone)
{
    // Laying out text asks for the display language for every word; that must not switch the host
    // process's locale, which other host threads may be using to format or parse numbers.
    juce::String note;
    while (note.length() < 10000)
        note << "A line of the session log, with words to lay out one by one.\n";
    parchwillow::host::setComponentState (*plugin, StateBlob::blob (note.toStdString(), StateBlob::tree ({})));

    const auto before = LocaleWatch::setlocaleCalls.load();
    {
        OpenWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (window.click (250, 150));
        ASSERT_TRUE (window.key ("ctrl+End"));
        ASSERT_TRUE (window.type ("typed"));
        runMessageLoopUntil ([&] { return savedText (*plugin).size() == note.getNumBytesAsUTF8() + 5; });
        window.grab();
    }
    EXPECT_EQ (LocaleWatch::setlocaleCalls.load(), before);
    EXPECT_EQ (savedText (*plugin), note.toStdString() + "typed");
}
