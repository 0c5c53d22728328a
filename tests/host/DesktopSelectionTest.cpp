// The desktop's selection (X's PRIMARY), which X applications paste with a middle click, with xclip
// as the other application: text selected in the notes, with the mouse or with Shift and the keys,
// is what the other application gets; a middle click into the notes pastes the other application's
// selection, or the notes' own, where it clicks, as one edit.

#include "LoadedPlugin.h"
#include "OpenWindow.h"
#include "HostedState.h"

#include <optional>

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    int runShell (const juce::String& commandLine)
    {
        return runWhileLooping ({ "sh", "-c", commandLine });
    }

    /** The selection as another application pastes it, or nothing when no application offers one. */
    std::optional<std::string> desktopSelection()
    {
        const juce::TemporaryFile pasted;

        if (runShell ("xclip -o -selection primary > " + pasted.getFile().getFullPathName().quoted ('\'')) != 0)
            return std::nullopt;

        juce::MemoryBlock bytes;
        pasted.getFile().loadFileAsData (bytes);
        return bytes.toString().toStdString();
    }

    /** Another application's selection: xclip offers it until one application has pasted it. */
    bool selectInAnotherApplication (const char* utf8)
    {
        const juce::TemporaryFile offered;
        offered.getFile().replaceWithData (utf8, std::strlen (utf8));
        return runShell ("xclip -i -selection primary -loops 1 " + offered.getFile().getFullPathName().quoted ('\'')) == 0;
    }

    /** Lines of the notes at a font size of 40: the first is clicked at y = 30, the second at y = 80,
        each at x = 450, right of its end. */
    constexpr float fontSize40 = (40.0f - 8.0f) / (72.0f - 8.0f);
}

TEST_F (LoadedPlugin, TextSelectedInTheNotesIsTheDesktopsSelection)
{
    setComponentState (*plugin, StateBlob::blob ("Gr\xc3\xbc\xc3\x9f" "e one\nzwei drei", StateBlob::tree ({})));
    parameter (6).setValueNotifyingHost (fontSize40);
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);

    // Selected with the mouse: a drag along the first line.
    ASSERT_TRUE (window.click (12, 30));
    ASSERT_EQ (runWhileLooping ({ "xdotool", "mousedown", "1", "mousemove", "--window", window.windowId(), "450", "30",
                                  "mouseup", "1" }), 0);
    EXPECT_EQ (desktopSelection(), "Gr\xc3\xbc\xc3\x9f" "e one");

    // With Shift and the keys.
    ASSERT_TRUE (window.click (450, 80));
    ASSERT_TRUE (window.key ("shift+ctrl+Left"));
    EXPECT_EQ (desktopSelection(), "drei");
    ASSERT_TRUE (window.key ("ctrl+a"));
    EXPECT_EQ (desktopSelection(), "Gr\xc3\xbc\xc3\x9f" "e one\nzwei drei");

    // Nothing selected: nothing offered, as in other X applications.
    ASSERT_TRUE (window.click (450, 80));
    EXPECT_EQ (desktopSelection(), std::nullopt);
    EXPECT_EQ (savedText (*plugin), "Gr\xc3\xbc\xc3\x9f" "e one\nzwei drei") << "selecting changes no text";
}

TEST_F (LoadedPlugin, AMiddleClickPastesTheDesktopsSelectionWhereItClicks)
{
    setComponentState (*plugin, StateBlob::blob ("one\ntwo", StateBlob::tree ({})));
    parameter (6).setValueNotifyingHost (fontSize40);
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);

    const auto middleClick = [&] (int x, int y)
    {
        return runWhileLooping ({ "xdotool", "mousemove", "--window", window.windowId(), juce::String (x), juce::String (y),
                                  "click", "2" }) == 0;
    };

    // Another application's selection, pasted at the end of the first line while the caret is at
    // the end of the second; the caret follows the pasted text, and typing goes on there.
    ASSERT_TRUE (window.click (450, 80));
    ASSERT_TRUE (selectInAnotherApplication ("+\xc3\xa4\xe4\xbd\xa0"));
    ASSERT_TRUE (middleClick (450, 30));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "one+\xc3\xa4\xe4\xbd\xa0" "\ntwo"; }, 5000)) << savedText (*plugin);
    ASSERT_TRUE (window.type ("!"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "one+\xc3\xa4\xe4\xbd\xa0" "!\ntwo"; })) << savedText (*plugin);

    // The paste is one step of the undo history.
    for (const auto* expected : { "one+\xc3\xa4\xe4\xbd\xa0" "\ntwo", "one\ntwo" })
    {
        ASSERT_TRUE (window.key ("ctrl+z"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == expected; })) << savedText (*plugin);
    }

    // The notes' own selection, pasted elsewhere in them: it is still there when its text is asked for.
    ASSERT_TRUE (window.click (450, 80));
    ASSERT_TRUE (window.key ("shift+Home"));
    ASSERT_TRUE (middleClick (450, 30));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return savedText (*plugin) == "onetwo\ntwo"; }, 5000)) << savedText (*plugin);

    // With no selection anywhere, a middle click changes nothing.
    ASSERT_TRUE (window.click (450, 80));
    ASSERT_EQ (desktopSelection(), std::nullopt);
    ASSERT_TRUE (middleClick (450, 30));
    runMessageLoop (500);
    EXPECT_EQ (savedText (*plugin), "onetwo\ntwo");
}
