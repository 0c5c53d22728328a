#include "KeymapHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace parchwillow::x11input
{
namespace
{
    // Changes kept: a tool typing a character makes two (its binding, and the binding taken back).
    constexpr size_t maxChangesKept = 256;

    // The longest a key press waits for the thread (a server that does not answer gets the key read
    // as Xlib has it).
    constexpr int syncWaitMs = 100;

    // Whether server time `a` is at or before `b` (server times wrap after 49 days).
    bool isAtOrBefore (Time a, Time b) noexcept
    {
        return (std::int32_t) (std::uint32_t) (a - b) <= 0;
    }

    // Whether two notices belong to one change: the server sends several for one request (the keys'
    // symbols, their types, a new keyboard), and their times can straddle a millisecond. A tool
    // leaves a binding in place for longer than that before it takes it back.
    bool isOneChange (Time a, Time b) noexcept
    {
        return std::abs ((std::int32_t) (std::uint32_t) (a - b)) <= 1;
    }
}

/** The Xlib functions it needs, bound where JUCE's own X11 binding is: libX11 is loaded at run time,
    not linked. */
struct KeymapHistory::Shared
{
    Shared()
    {
        auto bind = [this] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (library.getFunction (name));
            return function != nullptr;
        };

        loaded = library.open ("libX11.so.6")
              && bind (openDisplay, "XOpenDisplay") && bind (closeDisplay, "XCloseDisplay")
              && bind (connectionNumber, "XConnectionNumber") && bind (pending, "XPending")
              && bind (nextEvent, "XNextEvent") && bind (sync, "XSync")
              && bind (checkIfEvent, "XCheckIfEvent")
              && bind (queryExtension, "XkbQueryExtension") && bind (selectEventDetails, "XkbSelectEventDetails")
              && bind (getMap, "XkbGetMap") && bind (noteMapChanges, "XkbNoteMapChanges")
              && bind (getMapChanges, "XkbGetMapChanges") && bind (translateKeyCode, "XkbTranslateKeyCode")
              && bind (freeKeyboard, "XkbFreeKeyboard");
    }

    ~Shared()
    {
        ::close (wakeFd);
    }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }

    juce::DynamicLibrary library;
    bool loaded = false;
    ::Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (::Display*) = nullptr;
    int (*connectionNumber) (::Display*) = nullptr;
    int (*pending) (::Display*) = nullptr;
    int (*nextEvent) (::Display*, XEvent*) = nullptr;
    int (*sync) (::Display*, Bool) = nullptr;
    Bool (*checkIfEvent) (::Display*, XEvent*, Bool (*) (::Display*, XEvent*, XPointer), XPointer) = nullptr;
    Bool (*queryExtension) (::Display*, int*, int*, int*, int*, int*) = nullptr;
    Bool (*selectEventDetails) (::Display*, unsigned int, unsigned int, unsigned long, unsigned long) = nullptr;
    XkbDescPtr (*getMap) (::Display*, unsigned int, unsigned int) = nullptr;
    void (*noteMapChanges) (XkbMapChangesPtr, XkbMapNotifyEvent*, unsigned int) = nullptr;
    Status (*getMapChanges) (::Display*, XkbDescPtr, XkbMapChangesPtr) = nullptr;
    Bool (*translateKeyCode) (XkbDescPtr, KeyCode, unsigned int, unsigned int*, KeySym*) = nullptr;
    void (*freeKeyboard) (XkbDescPtr, unsigned int, Bool) = nullptr;

    mutable std::mutex mutex;
    std::deque<Change> changes;
    std::condition_variable synced;
    std::uint64_t syncsAsked = 0, syncsDone = 0;
    std::atomic<bool> quitting { false }, finished { false };
    const int wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
};

KeymapHistory::KeymapHistory()
    : shared (std::make_shared<Shared>())
{
    std::thread (run, shared).detach();
}

KeymapHistory::~KeymapHistory()
{
    shared->quitting = true;
    shared->wake();

    // The thread holds the shared state too: one stuck in a call to a hung server keeps it.
    for (int waited = 0; waited < 1000 && ! shared->finished; waited += 5)
        juce::Thread::sleep (5);
}

int KeymapHistory::indexOf (unsigned int state) noexcept
{
    const auto group = (int) ((state >> 13) & 3);
    const auto levels = ((state & ShiftMask) != 0 ? 1 : 0) | ((state & LockMask) != 0 ? 2 : 0)
                      | ((state & Mod2Mask) != 0 ? 4 : 0) | ((state & Mod3Mask) != 0 ? 8 : 0)
                      | ((state & Mod5Mask) != 0 ? 16 : 0);
    return group * 32 + levels;
}

std::optional<KeySym> KeymapHistory::keysymAt (unsigned int keycode, unsigned int state, Time pressed, bool boundToNothingNow) const
{
    std::unique_lock lock (shared->mutex);
    const auto& changes = shared->changes;

    const auto covers = [keycode] (const Change& c) { return (int) keycode >= c.firstKey && (int) keycode < c.firstKey + c.numKeys; };

    // Only a key whose bindings are kept, or one that Xlib finds bound to nothing now (a change not
    // read yet may have bound it at its press), is looked up here, and only once the thread has
    // read every change the server made until now: what it had read may be behind the press. A
    // user's own keys are never kept, and wait for nothing.
    const auto isKept = std::any_of (changes.begin(), changes.end(), [&] (const Change& c) { return c.known && covers (c); });

    if (! isKept && ! boundToNothingNow)
        return std::nullopt;

    const auto asked = ++shared->syncsAsked;
    shared->wake();

    if (! shared->synced.wait_for (lock, std::chrono::milliseconds (syncWaitMs),
                                   [&] { return shared->syncsDone >= asked || shared->finished; })
        || shared->syncsDone < asked)
        return std::nullopt;

    // The last change of the key's binding at or before the press tells what it typed...
    for (auto c = changes.rbegin(); c != changes.rend(); ++c)
        if (covers (*c) && isAtOrBefore (c->time, pressed))
            return c->known ? std::optional<KeySym> (c->after[(size_t) ((int) keycode - c->firstKey)][(size_t) indexOf (state)])
                            : std::nullopt;

    // ... and otherwise the first change after it, by what it changed.
    for (const auto& c : changes)
        if (covers (c))
            return c.beforeKnown ? std::optional<KeySym> (c.before[(size_t) ((int) keycode - c.firstKey)][(size_t) indexOf (state)])
                                 : std::nullopt;

    return std::nullopt;
}

void KeymapHistory::run (std::shared_ptr<Shared> shared)
{
    auto& x11 = *shared;
    const juce::ScopeGuard finish { [&x11]
    {
        const std::scoped_lock lock (x11.mutex);
        x11.finished = true;
        x11.synced.notify_all();
    } };

    // A tool leaves a binding in place for a few milliseconds, and on a busy machine a thread of the
    // usual priority may wake later than that: the lowest real-time priority, where the user may
    // have it (audio users mostly may), lets it read the binding in time. Elsewhere it runs as usual.
    const sched_param lowestRealTime { sched_get_priority_min (SCHED_FIFO) };
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &lowestRealTime);

    ::Display* display = x11.loaded ? x11.openDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return;

    const juce::ScopeGuard closeDisplay { [&x11, display] { x11.closeDisplay (display); } };
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;

    if (! x11.queryExtension (display, &opcode, &eventBase, &errorBase, &major, &minor))
        return;

    constexpr unsigned int components = XkbKeyTypesMask | XkbKeySymsMask;
    x11.selectEventDetails (display, XkbUseCoreKbd, XkbMapNotify, components, components);
    x11.selectEventDetails (display, XkbUseCoreKbd, XkbNewKeyboardNotify, XkbNKN_KeycodesMask, XkbNKN_KeycodesMask);

    // Whether the keymap as read is the server's as of the last change read: one that the server
    // made before it answered the read is in it already, and so is every change until none is.
    // Such a change is waiting in the queue, with a serial before the read's request (and a notice
    // of the change read is not another change).
    struct Read
    {
        int eventBase;
        unsigned long serial;
        Time time;
        bool overtaken = false;
    };

    const auto readKeymap = [&] (Time time, auto&& request)
    {
        Read read { eventBase, NextRequest (display), time };
        request();
        XEvent unused;
        x11.checkIfEvent (display, &unused, [] (::Display*, XEvent* event, XPointer data)
        {
            auto& r = *reinterpret_cast<Read*> (data);
            const auto& notice = reinterpret_cast<const XkbEvent&> (*event).any;
            r.overtaken = r.overtaken || (event->type == r.eventBase && notice.serial < r.serial && ! isOneChange (notice.time, r.time));
            return False;
        }, reinterpret_cast<XPointer> (&read));
        return ! read.overtaken;
    };

    // Takes a notice of the keymap's change of that time from the queue, if one is there.
    const auto takeQueued = [&] (XEvent& event, Time time)
    {
        struct Wanted { int eventBase; Time time; } wanted { eventBase, time };
        return x11.checkIfEvent (display, &event, [] (::Display*, XEvent* e, XPointer data)
        {
            const auto& w = *reinterpret_cast<Wanted*> (data);
            const auto& notice = reinterpret_cast<const XkbEvent&> (*e).any;
            return e->type == w.eventBase && notice.xkb_type == XkbMapNotify && isOneChange (notice.time, w.time) ? True : False;
        }, reinterpret_cast<XPointer> (&wanted)) == True;
    };

    XkbDescPtr keymap = nullptr;
    auto isCurrent = readKeymap (CurrentTime, [&] { keymap = x11.getMap (display, components, XkbUseCoreKbd); });

    if (keymap == nullptr)
        return;

    const juce::ScopeGuard freeKeymap { [&x11, &keymap] { x11.freeKeyboard (keymap, 0, True); } };

    const auto tableOf = [&] (int keycode)
    {
        KeyTable table {};

        for (unsigned int group = 0; group < 4; ++group)
        {
            for (unsigned int levels = 0; levels < 32; ++levels)
            {
                const auto state = (group << 13) | ((levels & 1) != 0 ? ShiftMask : 0u) | ((levels & 2) != 0 ? LockMask : 0u)
                                 | ((levels & 4) != 0 ? Mod2Mask : 0u) | ((levels & 8) != 0 ? Mod3Mask : 0u)
                                 | ((levels & 16) != 0 ? Mod5Mask : 0u);
                unsigned int consumed = 0;
                KeySym keysym = NoSymbol;

                if (! x11.translateKeyCode (keymap, (KeyCode) keycode, state, &consumed, &keysym))
                    keysym = NoSymbol;

                table[(size_t) indexOf (state)] = keysym;
            }
        }

        return table;
    };

    // The keys whose bindings are kept, as a range: its first key and its length (0 for none).
    const auto keptKeys = [&x11]
    {
        const std::scoped_lock lock (x11.mutex);
        auto first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();

        for (const auto& kept : x11.changes)
        {
            if (kept.known)
            {
                first = juce::jmin (first, kept.firstKey);
                last = juce::jmax (last, kept.firstKey + kept.numKeys - 1);
            }
        }

        return first <= last ? std::pair (first, last - first + 1) : std::pair (0, 0);
    };

    // After a change of many keys at once (a layout; with a tool's first binding the server also
    // announces a new keyboard), the keys whose bindings are kept are kept as they are now, and the
    // others are looked up as Xlib has them either way. Returns false when there is nothing to keep.
    const auto keepKeptKeysAsTheyAre = [&] (Change& change)
    {
        const auto [firstKept, numKept] = keptKeys();

        if (numKept == 0)
            return false;

        if (numKept <= maxKeysKept)
        {
            change.firstKey = firstKept;
            change.numKeys = numKept;

            for (int key = 0; key < change.numKeys; ++key)
                change.after.push_back (tableOf (change.firstKey + key));

            change.known = true;
        }

        return true;
    };

    const auto keep = [&x11] (Change&& change)
    {
        const std::scoped_lock lock (x11.mutex);
        x11.changes.push_back (std::move (change));

        if (x11.changes.size() > maxChangesKept)
            x11.changes.pop_front();
    };

    while (! x11.quitting)
    {
        pollfd fds[] { { x11.connectionNumber (display), POLLIN, 0 }, { x11.wakeFd, POLLIN, 0 } };

        if (x11.pending (display) == 0 && ::poll (fds, 2, -1) < 0 && errno != EINTR)
            return;

        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
            return;

        std::uint64_t count = 0;
        [[maybe_unused]] const auto readBytes = ::read (x11.wakeFd, &count, sizeof (count));

        // A press waits: every change the server made before this round trip is read below.
        const auto asked = [&x11] { const std::scoped_lock lock (x11.mutex); return x11.syncsAsked; }();
        const auto syncing = asked > x11.syncsDone;

        if (syncing)
            x11.sync (display, False);

        while (! x11.quitting && x11.pending (display) > 0)
        {
            XEvent event;
            x11.nextEvent (display, &event);

            if (event.type != eventBase)
                continue;

            auto& xkbEvent = reinterpret_cast<XkbEvent&> (event);
            Change change;
            change.time = xkbEvent.any.time;
            change.firstKey = keymap->min_key_code;
            change.numKeys = keymap->max_key_code - keymap->min_key_code + 1;

            if (xkbEvent.any.xkb_type == XkbMapNotify)
            {
                // One change comes as several notices (the keys' symbols, their types): they are read
                // as one, and only notices of other changes overtake the read.
                XkbMapChangesRec changes {};
                int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
                const auto note = [&] (XkbMapNotifyEvent& notice)
                {
                    x11.noteMapChanges (&changes, &notice, components);

                    if ((notice.changed & XkbKeySymsMask) != 0 && notice.num_key_syms > 0)
                    {
                        first = juce::jmin (first, (int) notice.first_key_sym);
                        last = juce::jmax (last, (int) notice.first_key_sym + notice.num_key_syms - 1);
                    }
                };
                const auto noteTheRestOfTheChange = [&]
                {
                    for (XEvent same; takeQueued (same, change.time);)
                        note (reinterpret_cast<XkbEvent&> (same).map);
                };

                note (xkbEvent.map);
                noteTheRestOfTheChange();
                const auto firstNoted = first, lastNoted = last;

                if (first > last)
                {
                    // The keys' types only: nothing any key types changed.
                    isCurrent = readKeymap (change.time, [&] { x11.getMapChanges (display, keymap, &changes); }) && isCurrent;
                    continue;
                }

                change.firstKey = first;
                change.numKeys = last - first + 1;
                const auto fewKeys = change.numKeys <= maxKeysKept;

                if (fewKeys && isCurrent)
                {
                    for (int key = 0; key < change.numKeys; ++key)
                        change.before.push_back (tableOf (change.firstKey + key));

                    change.beforeKnown = true;
                }

                isCurrent = readKeymap (change.time, [&] { x11.getMapChanges (display, keymap, &changes); });
                noteTheRestOfTheChange();   // in the read already

                if (fewKeys && isCurrent && first == firstNoted && last == lastNoted)
                {
                    for (int key = 0; key < change.numKeys; ++key)
                        change.after.push_back (tableOf (change.firstKey + key));

                    change.known = true;
                }
                else if (! fewKeys && isCurrent && ! keepKeptKeysAsTheyAre (change))
                {
                    continue;
                }
            }
            else if (xkbEvent.any.xkb_type == XkbNewKeyboardNotify)
            {
                // Another keyboard, or a new layout loaded: read whole again, and noted only.
                x11.freeKeyboard (keymap, 0, True);
                keymap = nullptr;
                isCurrent = readKeymap (change.time, [&] { keymap = x11.getMap (display, components, XkbUseCoreKbd); });

                if (keymap == nullptr)
                    return;

                if (isCurrent && ! keepKeptKeysAsTheyAre (change))
                    continue;
            }
            else
            {
                continue;
            }

            keep (std::move (change));
        }

        if (syncing)
        {
            const std::scoped_lock lock (x11.mutex);
            x11.syncsDone = asked;
            x11.synced.notify_all();
        }
    }
}
} // namespace parchwillow::x11input
