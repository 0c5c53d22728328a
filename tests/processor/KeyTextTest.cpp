// The text that keys type in the plug-in's window, below the window: every layout's keysyms, dead keys
// and Compose with the user's compose table, sequences that cannot compose (ending as GTK 3's own input
// ends them), and Ctrl+key. The window tests type the same through real X key events.

#include "x11input/KeyText.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <vector>

using parchwillow::x11input::KeyText;

namespace
{
    /** What a run of key presses types, as the window would insert it. */
    std::string typed (KeyText& keys, const std::vector<juce::uint32>& keysyms)
    {
        juce::String all;
        for (auto keysym : keysyms)
            if (juce::String text; keys.feed (keysym, text))
                all += text;
        return all.toStdString();
    }
}

TEST (KeyText, KeysOfEveryLayoutDeadKeysAndComposeTypeTheirText)
{
    struct Case { const char* what; std::vector<juce::uint32> keys; const char* text; };
    const Case cases[] {
        { "Latin-1 keysym",            { XKB_KEY_eacute },                        "\xc3\xa9" },
        { "Latin-1 keysym",            { XKB_KEY_ssharp },                        "\xc3\x9f" },
        { "Unicode keysym",            { 0x1002713 },                             "\xe2\x9c\x93" },
        { "Cyrillic legacy keysym",    { XKB_KEY_Cyrillic_zhe },                  "\xd0\xb6" },
        { "Greek legacy keysym",       { XKB_KEY_Greek_alpha },                   "\xce\xb1" },
        { "Hebrew legacy keysym",      { XKB_KEY_hebrew_aleph },                  "\xd7\x90" },
        { "Arabic legacy keysym",      { XKB_KEY_Arabic_ain },                    "\xd8\xb9" },
        { "Thai legacy keysym",        { XKB_KEY_Thai_kokai },                    "\xe0\xb8\x81" },
        { "Latin-2 legacy keysym",     { XKB_KEY_lstroke },                       "\xc5\x82" },
        { "Euro sign",                 { XKB_KEY_EuroSign },                      "\xe2\x82\xac" },
        { "dead circumflex, e",        { XKB_KEY_dead_circumflex, XKB_KEY_e },    "\xc3\xaa" },
        { "Compose, o, c",             { XKB_KEY_Multi_key, XKB_KEY_o, XKB_KEY_c }, "\xc2\xa9" },
        // Sequences that cannot compose, as GTK 3 ends them: dead keys type their own characters and
        // then the key; a key with no character is used up; Backspace takes the last key back out; a
        // Compose sequence is dropped with the key that ended it.
        { "dead acute, q",             { XKB_KEY_dead_acute, XKB_KEY_q },         "\xc2\xb4q" },
        { "two dead keys, w",          { XKB_KEY_dead_acute, XKB_KEY_dead_circumflex, XKB_KEY_w }, "\xc2\xb4^w" },
        { "dead grave, Left, z",       { XKB_KEY_dead_grave, XKB_KEY_Left, XKB_KEY_z }, "`z" },
        { "dead tilde taken back",     { XKB_KEY_dead_tilde, XKB_KEY_BackSpace, XKB_KEY_y }, "y" },
        { "Compose, q, h",             { XKB_KEY_Multi_key, XKB_KEY_q, XKB_KEY_h }, "h" },
    };

    // The compose table of the user's locale; "C" (a host's usual locale) reads the same table.
    for (auto* locale : { "en_US.UTF-8", "C" })
    {
        KeyText keys (locale);

        for (const auto& c : cases)
            EXPECT_EQ (typed (keys, c.keys), c.text) << c.what << ", compose table of " << locale;
    }
}

TEST (KeyText, AResetDropsAHalfTypedSequence)
{
    KeyText keys ("en_US.UTF-8");
    EXPECT_EQ (typed (keys, { XKB_KEY_Multi_key, XKB_KEY_o }), "");
    keys.reset();
    EXPECT_EQ (typed (keys, { XKB_KEY_c }), "c");
}

TEST (KeyText, CtrlWithAKeyTypesItsControlCharacter)
{
    KeyText keys ("en_US.UTF-8");
    juce::String text;

    // JUCE reads Ctrl+S from the control character that XLookupString gives for it.
    ASSERT_TRUE (keys.textOfKeyPress (XKB_KEY_s, "\x13", true, text));
    EXPECT_EQ (text, juce::String::charToString (0x13));

    // Without Ctrl the keysym decides, whatever the process locale made of the key's text.
    ASSERT_TRUE (keys.textOfKeyPress (XKB_KEY_Cyrillic_zhe, "", false, text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("\xd0\xb6"));

    // Ctrl ends a half-typed sequence.
    EXPECT_FALSE (keys.textOfKeyPress (XKB_KEY_dead_acute, "", false, text));
    ASSERT_TRUE (keys.textOfKeyPress (XKB_KEY_s, "\x13", true, text));
    ASSERT_TRUE (keys.textOfKeyPress (XKB_KEY_a, "a", false, text));
    EXPECT_EQ (text, "a");
}
