// The notes as the processor keeps them while they are typed: edits anywhere in a long text, across
// its pieces, in every script, against the same edits made to a plain string of code points.

#include "EditableText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

namespace
{
    juce::String fromCodePoints (const std::u32string& s)
    {
        static_assert (sizeof (juce::juce_wchar) == sizeof (char32_t));
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (s.c_str())));
    }

    bool sameText (const juce::String& a, const juce::String& b)
    {
        return a.getNumBytesAsUTF8() == b.getNumBytesAsUTF8()
            && std::memcmp (a.toRawUTF8(), b.toRawUTF8(), a.getNumBytesAsUTF8()) == 0;
    }
}

TEST (EditableText, EditsAnywhereGiveWhatThePlainTextGives)
{
    // Letters of one to four bytes in UTF-8, and line breaks.
    const char32_t alphabet[] { U'a', U'z', U' ', U'\n', U'\u00e9', U'\u0416', U'\u05e9', U'\u4f60', U'\u3042', U'\U0001F3B9' };
    std::mt19937 random (20270105);
    const auto letter = [&] { return alphabet[random() % std::size (alphabet)]; };

    std::u32string plain;
    for (int i = 0; i < 200000; ++i)   // about 500 KB: pieces of 64 KiB
        plain += letter();

    EditableText text;
    text.assign (fromCodePoints (plain));
    ASSERT_EQ (text.length(), (int) plain.size());

    for (int edit = 0; edit < 2000; ++edit)
    {
        // Mostly short edits, as keys make them; now and then a long one that spans pieces (a
        // selection pasted over, a paste), as much put in as taken out on the whole.
        const auto start = (int) (random() % (plain.size() + 1));
        const auto longEdit = random() % 10 >= 8;
        const auto length = (int) (random() % (longEdit ? 100000 : 3));
        const auto end = std::min ((int) plain.size(), start + length);
        std::u32string replacement;
        for (auto n = random() % (longEdit ? 100000 : 3); n > 0; --n)
            replacement += letter();

        plain.replace ((size_t) start, (size_t) (end - start), replacement);
        text.replace ({ start, end }, fromCodePoints (replacement));
        ASSERT_EQ (text.length(), (int) plain.size()) << "edit " << edit;

        if (edit % 100 == 0)
        {
            ASSERT_TRUE (sameText (text.getText(), fromCodePoints (plain))) << "edit " << edit;
        }
    }

    EXPECT_TRUE (sameText (text.getText(), fromCodePoints (plain)));

    // Edits where pieces meet: ASCII text is cut into pieces of exactly 65,536 characters.
    plain = std::u32string (300000, U'a');
    text.assign (fromCodePoints (plain));
    for (const auto& [start, end, replacement] : { std::tuple { 65536, 65536, U"b" }, { 131073, 131073, U"" },
                                                   { 65536, 65537, U"" }, { 65535, 65537, U"cd" },
                                                   { 131000, 200000, U"e" }, { 0, 0, U"f" }, { 1, 65538, U"" } })
    {
        plain.replace ((size_t) start, (size_t) (end - start), replacement);
        text.replace ({ start, end }, fromCodePoints (replacement));
        ASSERT_TRUE (sameText (text.getText(), fromCodePoints (plain))) << start << " to " << end;
    }
    for (int i = 0; i < 1000; ++i)   // typing at one place, across where a piece ended
    {
        plain.insert (65000 + (size_t) i, 1, U'g');
        text.replace ({ 65000 + i, 65000 + i }, "g");
    }
    EXPECT_TRUE (sameText (text.getText(), fromCodePoints (plain)));

    // Cleared, and written again from nothing.
    text.replace ({ 0, text.length() }, {});
    EXPECT_EQ (text.length(), 0);
    EXPECT_TRUE (text.getText().isEmpty());
    text.replace ({ 0, 0 }, juce::String::fromUTF8 ("\xe4\xbd\xa0\xe5\xa5\xbd"));
    text.replace ({ 1, 1 }, "-");
    EXPECT_EQ (text.getText(), juce::String::fromUTF8 ("\xe4\xbd\xa0-\xe5\xa5\xbd"));
}
