/*
 * Turns X keysyms into the text they type. textOfKeyPress() settles Ctrl characters itself and
 * passes other keys to feed(), which drives a libxkbcommon compose state and falls back to the
 * keysym's own character. The keys of an unfinished sequence are also kept in a list, because
 * Backspace and cancelled sequences need to know them. List and compose state must describe the
 * same keys, so reset() clears both.
 */
#include "KeyText.h"

#include <xkbcommon/xkbcommon.h>
#include <xkbcommon/xkbcommon-compose.h>

#include <cstdlib>
#include <utility>

namespace parchwillow::x11input
{
namespace
{
    // The locale that the user's environment names, as setlocale (LC_CTYPE, "") would choose it.
    juce::String userLocale()
    {
        // An empty variable counts as unset: with LC_ALL="" and only LANG=de_DE.UTF-8 besides, the
        // result is de_DE.UTF-8.
        for (auto* name : { "LC_ALL", "LC_CTYPE", "LANG" })
            if (auto* value = std::getenv (name); value != nullptr && *value != 0)
                return value;

        return "C";
    }

    juce::String characterOf (juce::uint32 keysym)
    {
        const auto character = xkb_keysym_to_utf32 (keysym);
        return character != 0 ? juce::String::charToString ((juce::juce_wchar) character) : juce::String();
    }

    juce::String composedText (xkb_compose_state* composeState)
    {
        char composed[64] = {};
        xkb_compose_state_get_utf8 (composeState, composed, sizeof (composed));
        return juce::String::fromUTF8 (composed);
    }

    bool isDeadKey (juce::uint32 keysym)
    {
        // The Compose key (Multi_key, 0xff20) lies outside this range, which is how the two kinds
        // of sequence are told apart.
        return keysym >= XKB_KEY_dead_grave && keysym <= 0xfe93;   // dead_grave to the last dead keysym
    }
}

KeyText::KeyText (juce::String composeLocale)
    : locale (composeLocale.isNotEmpty() ? std::move (composeLocale) : userLocale())
{
}

KeyText::~KeyText()
{
    xkb_compose_state_unref (state);
    xkb_compose_table_unref (table);
    xkb_context_unref (context);
}

bool KeyText::feed (juce::uint32 keysym, juce::String& text)
{
    auto* composeState = getState();

    // A compose state cannot step back, so it is reset and fed the remaining keys again. With no
    // sequence under way, Backspace is handled like any other key.
    if (composeState != nullptr && keysym == XKB_KEY_BackSpace && ! sequence.empty())
    {
        sequence.pop_back();
        xkb_compose_state_reset (composeState);

        for (auto key : sequence)
            xkb_compose_state_feed (composeState, key);

        return false;
    }

    // Modifier keysyms such as Shift are ignored by the compose state, so they can be pressed
    // mid-sequence without ending it.
    if (composeState != nullptr && xkb_compose_state_feed (composeState, keysym) == XKB_COMPOSE_FEED_ACCEPTED)
    {
        switch (xkb_compose_state_get_status (composeState))
        {
            case XKB_COMPOSE_COMPOSING:
                sequence.push_back (keysym);
                return false;

            case XKB_COMPOSE_COMPOSED:
                text = composedText (composeState);
                reset();
                return true;

            case XKB_COMPOSE_CANCELLED:
                // Must come before reset(), which empties the list this reads.
                text = getTextOfCancelledSequence (keysym);
                reset();
                return text.isNotEmpty();

            case XKB_COMPOSE_NOTHING:
                break;
        }
    }

    text = characterOf (keysym);
    return true;
}

bool KeyText::textOfKeyPress (juce::uint32 keysym, const char* lookedUpText, bool controlIsDown, juce::String& text)
{
    // XLookupString writes its text in the encoding of the process locale, which in a plug-in is the
    // host's (often "C", where all but ASCII is lost). Only the control character of Ctrl+key is taken
    // from it (ASCII, the same in every locale).
    const auto first = (unsigned char) lookedUpText[0];
    // Return gives 0x0d even without Ctrl, hence the separate test of controlIsDown below.
    const auto isControlCharacter = first != 0 && lookedUpText[1] == 0 && (first < 0x20 || first == 0x7f);

    if (isControlCharacter && controlIsDown)
    {
        reset();
        text = juce::String::charToString ((juce::juce_wchar) first);
        return true;
    }

    return feed (keysym, text);
}

void KeyText::reset()
{
    sequence.clear();

    if (state != nullptr)
        xkb_compose_state_reset (state);
}

xkb_compose_state* KeyText::getState()
{
    // Marked as loaded before trying, so a missing table is not looked for again at each key; the
    // state then stays null and keys type their own characters.
    if (std::exchange (loaded, true))
        return state;

    context = xkb_context_new (XKB_CONTEXT_NO_FLAGS);

    if (context != nullptr)
        table = xkb_compose_table_new_from_locale (context, locale.toRawUTF8(), XKB_COMPOSE_COMPILE_NO_FLAGS);

    if (table != nullptr)
        state = xkb_compose_state_new (table, XKB_COMPOSE_STATE_NO_FLAGS);

    return state;
}

juce::String KeyText::getTextOfCancelledSequence (juce::uint32 endingKeysym) const
{
    if (sequence.empty() || ! isDeadKey (sequence.front()))
        return {};

    // A dead key's own character is what the table composes from the same dead key pressed twice.
    juce::String text;
    auto* spacing = xkb_compose_state_new (table, XKB_COMPOSE_STATE_NO_FLAGS);

    for (auto key : sequence)
    {
        // Each key starts afresh, so that neighbouring dead keys do not combine with each other.
        xkb_compose_state_reset (spacing);
        xkb_compose_state_feed (spacing, key);
        xkb_compose_state_feed (spacing, key);

        if (xkb_compose_state_get_status (spacing) == XKB_COMPOSE_COMPOSED)
            text += composedText (spacing);
    }

    xkb_compose_state_unref (spacing);

    // Control characters are left out: dead acute then x types "´x", but dead acute then Return
    // (0x0d) types only "´".
    if (const auto character = characterOf (endingKeysym); character.isNotEmpty() && character[0] >= 0x20)
        text += character;

    return text;
}
} // namespace parchwillow::x11input
