#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace parchwillow::x11input
{
/**
    The text of typed keys, from libxkbcommon: the character of every keysym (Latin-1, the legacy
    keysyms of every script, Unicode keysyms) whatever the process locale, and dead keys and Compose
    sequences composed with the compose table of the user's locale. The process locale itself is
    never read or changed: in a plug-in it belongs to the host.

    A sequence that cannot compose ends as it does in GTK's own input: a sequence of dead keys types
    the dead keys' own characters, then the character of the key that ended it (a key with no
    character, such as an arrow, is used up); a Compose sequence is dropped together with the key
    that ended it. Backspace takes the last key back out of a half-typed sequence.
*/
class KeyText
{
public:
    /** Composes with the compose table of a locale: by default the one the user's environment
        names (LC_ALL, LC_CTYPE, then LANG), as setlocale (LC_CTYPE, "") would choose it. The table
        is read at the first key. */
    explicit KeyText (juce::String composeLocale = {});
    ~KeyText();

    /** Feeds a pressed key's keysym through the compose sequence, if any. Returns false when the key
        types nothing. Otherwise `text` holds what it types: the composed text at the end of a
        sequence, else the keysym's own character (empty for keys that have none). */
    bool feed (juce::uint32 keysym, juce::String& text);

    /** The text of a key press, given its keysym and the text that XLookupString gave for it:
        Ctrl with a key that XLookupString makes a control character types that character (JUCE
        reads the shortcut from it), every other key goes through feed(). */
    bool textOfKeyPress (juce::uint32 keysym, const char* lookedUpText, bool controlIsDown, juce::String& text);

    /** Ends a half-typed sequence without typing it (the focus moved, or a click). */
    void reset();

private:
    xkb_compose_state* getState();
    juce::String getTextOfCancelledSequence (juce::uint32 endingKeysym) const;

    juce::String locale;
    bool loaded = false;
    xkb_context* context = nullptr;
    xkb_compose_table* table = nullptr;
    xkb_compose_state* state = nullptr;
    std::vector<juce::uint32> sequence;   // the keys of a half-typed sequence

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyText)
};
} // namespace parchwillow::x11input
