#pragma once

#include "X11Headers.h"

#include <X11/XKBlib.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace parchwillow::x11input
{
/**
    What a key typed at the moment it was pressed, when its binding changed about then.

    Tools that type for the user (xdotool, password managers' auto-type, text expanders) type a
    character the layout lacks by binding it to a spare key, pressing the key, and binding the key
    to nothing or to the next character a few milliseconds later. Xlib looks a key up in the keymap
    as the server has it when the window handles the event, so a window that handles the press a
    few milliseconds late (a busy host, a loaded machine) reads the next binding, or none, and
    loses or mistypes the character.

    A thread of its own, over a display connection of its own, reads each change of a few keys'
    bindings as the server announces it and keeps what those keys type before and after it, with
    the server's time of the change. A key press carries the server's time of the press, and is
    then read with the binding it had. The window may handle a press before the thread has read the
    change just before it, so a press of such a key waits for the thread to go to the server and
    back (every change made before that is then read). Changes of many keys at once (a new layout) and changes the
    thread read too late to tell apart from the next one are only noted: the keys they change are
    looked up as Xlib has them, as before.
*/
class KeymapHistory
{
public:
    /** Starts the thread, if the display that the environment names can be opened. */
    KeymapHistory();

    /** Ends the thread; one stuck in a call to a hung server is left with what it uses. */
    ~KeymapHistory();

    /** The keysym that the key typed with these modifiers and group when it was pressed, if its
        binding changed about then; nothing when Xlib's own lookup holds. For a key whose bindings
        are kept, and one that Xlib finds bound to nothing, it first waits for the thread to have read
        every change until now, a round trip to the server. */
    std::optional<KeySym> keysymAt (unsigned int keycode, unsigned int state, Time pressed, bool boundToNothingNow) const;

    /** The bindings of at most this many keys at once are kept; more is a new layout. */
    static constexpr int maxKeysKept = 8;

private:
    // What a key types in each group (4) with each combination of the modifiers that choose a
    // level (Shift, Lock, Mod2 for Num Lock, Mod3 and Mod5 for level 5 and 3).
    using KeyTable = std::array<KeySym, 4 * 32>;

    struct Change
    {
        Time time = 0;
        int firstKey = 0, numKeys = 0;
        bool known = false;              // the tables hold (else the keys are looked up as Xlib has them)
        bool beforeKnown = false;        // the tables of before the change hold
        std::vector<KeyTable> before, after;   // one table a key, when known
    };

    struct Shared;
    static void run (std::shared_ptr<Shared>);
    static int indexOf (unsigned int state) noexcept;

    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeymapHistory)
};
} // namespace parchwillow::x11input
