#pragma once

#include "CompositionView.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace parchwillow::x11input
{
/**
    Text from an X input method server (IBus, Fcitx and others speak XIM), for the text box that has
    the keyboard focus, when the environment names one (XMODIFIERS=@im=...).

    Everything that talks to the server runs on a thread of its own, over a display connection of
    its own: Xlib waits for the server's replies with no time limit, and a server that hangs or dies
    in the middle of one would otherwise freeze the message thread for good. The message thread only
    hands key events over and takes back the keys the server does not use and the text it commits.
    A server that has said nothing for a moment since the first key it was given is asked something
    it must answer; while the thread waits for that (or is stuck in any call) for more than a
    moment, the keys the server took since it last committed text (what it was composing from them,
    and the keys it never answered), and every key after them, are typed as without an input method,
    in order; so are they when the server dies. The connection to a server given up is dropped when
    the thread is back, so that what the server says later about those keys types nothing a second
    time, and a new one is made for the text box that had the keys. A server that starts while a
    text box has the keys (one that died and was started again) is connected to as soon as it
    registers on the display, so that the next key goes to it.

    The input method is opened in a UTF-8 locale of Xlib's own (Xlib's locale database, not the
    C library's), so that committed text arrives whole whatever the process locale is: in a plug-in
    that locale belongs to the host and is often "C", where Xlib would turn Chinese into nothing.
    The process locale is neither read nor changed.

    Where the server offers it, the word being composed is drawn in the text box at the caret (the
    server reports it as it changes, and a CompositionView shows it), as desktop applications show
    it; otherwise the server draws it in a window of its own. Either way the caret's position is
    given to the server, so that its windows appear next to the caret.
*/
class InputMethod final : private juce::Timer
{
public:
    /** The input method, opened if the environment names one; nullptr if it names none. */
    static InputMethod* getInstance();

    /** The input method, if one has been opened for a text box. */
    static InputMethod* getIfOpen()   { return instance.get(); }

    /** Ends the input method's thread; one still waiting for a hung server is left with its object. */
    static void shutdown();

    ~InputMethod() override;

    /** The text box in this window has the keyboard focus. Called again whenever the caret moves. */
    void focus (::Window, juce::ComponentPeer&, juce::TextInputTarget&);
    void unfocus (::Window);

    /** Drops what is being composed, as when the caret is moved away from it. */
    void reset (::Window);

    /** The window is going away. */
    void forget (::Window);

    /** Takes a key event of the window whose text box has the input method's focus, to go to the
        server first. Returns false for events that must be handled as they are. */
    bool takeKeyEvent (const XEvent&);

private:
    InputMethod();

    static bool isNamedByTheEnvironment();

    //==============================================================================
    // The message thread's side.
    void post (std::function<void()> request);
    bool stop();
    void wake();
    bool isStuck() const;
    void timerCallback() override;
    void takeBackWaitingKeys();
    void handleAsTyped (XEvent);
    void insertCommittedText (::Window, const juce::String&);
    void showComposition (::Window, CompositionView::Composition);
    juce::TextInputTarget* textBoxFor (::Window, juce::ComponentPeer&);
    void followCaret (juce::ComponentPeer&);
    static juce::Point<int> caretPosition (juce::ComponentPeer&, juce::TextInputTarget&);

    //==============================================================================
    // The input method's thread.
    void run();

    /** Marks a call that may wait for the server, so that the message thread can tell how long it waits. */
    template <typename Call>
    void whileBusy (Call&& call)
    {
        const auto outermost = busySince.load() == 0;

        if (outermost)
            busySince = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());

        call();

        if (outermost)
            busySince = 0;
    }

    struct Locale;
    void imOpen();
    Locale* openUtf8Locale();
    static juce::StringArray utf8LocaleNames();
    static void serverGone (XIM, XPointer self, XPointer);
    XIC contextFor (::Window, bool create);
    void imFocus (::Window, juce::Point<int> caret);
    void setSpot (XIC, XPoint);
    void imUnfocus (::Window);
    void imReset (::Window);
    void imForget (::Window);
    void imFilterKey (juce::uint64 key, XEvent);
    void readServerEvents();
    void takeHandedBack (XEvent& first);
    bool whileBusyFiltering (XEvent&);
    void commit (XIC, XEvent&);
    void deliver (::Window, const juce::String&);
    void passBack (XEvent);
    void probeIfSilent();
    void reconnect();
    void watchForServers();
    void serverRegistered();
    juce::Point<int> knownCaret (::Window) const;
    bool isGivenUp();
    void keysComposed();
    void keyHandedBack (const XEvent&);

    // What the server is composing, when it reports it (XIMPreeditCallbacks); Xlib calls these while
    // it reads the server's messages on this thread.
    struct Preedit
    {
        std::u32string text;
        std::vector<bool> highlighted;
        int caret = 0;
    };

    XIC createContext (::Window);
    static int preeditStarted (XIC, XPointer self, XPointer);
    static void preeditDone (XIC, XPointer self, XPointer);
    static void preeditDrawn (XIC, XPointer self, XPointer drawn);
    static void preeditCaretMoved (XIC, XPointer self, XPointer moved);
    ::Window windowOf (XIC) const;
    void clearPreedit (::Window);
    void showPreedit (::Window);

    //==============================================================================
    /** The Xlib functions it needs, bound where JUCE's own X11 binding is: libX11 is loaded at run
        time, not linked. */
    struct Symbols
    {
        Symbols();

        juce::DynamicLibrary library;
        ::Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (::Display*) = nullptr;
        int (*connectionNumber) (::Display*) = nullptr;
        int (*pending) (::Display*) = nullptr;
        int (*eventsQueued) (::Display*, int) = nullptr;
        int (*peekEvent) (::Display*, XEvent*) = nullptr;
        int (*nextEvent) (::Display*, XEvent*) = nullptr;
        Bool (*filterEvent) (XEvent*, ::Window) = nullptr;
        char* (*getIMValues) (XIM, ...) = nullptr;
        char* (*setIMValues) (XIM, ...) = nullptr;
        Status (*closeIM) (XIM) = nullptr;
        XIC (*createIC) (XIM, ...) = nullptr;
        void (*destroyIC) (XIC) = nullptr;
        void (*setICFocus) (XIC) = nullptr;
        void (*unsetICFocus) (XIC) = nullptr;
        char* (*setICValues) (XIC, ...) = nullptr;
        char* (*getICValues) (XIC, ...) = nullptr;
        char* (*utf8ResetIC) (XIC) = nullptr;
        int (*utf8LookupString) (XIC, XKeyPressedEvent*, char*, int, KeySym*, Status*) = nullptr;
        XVaNestedList (*createNestedList) (int, ...) = nullptr;
        int (*free) (void*) = nullptr;
        void* (*openLocale) (char*) = nullptr;
        ::Window (*defaultRootWindow) (::Display*) = nullptr;
        Atom (*internAtom) (::Display*, const char*, Bool) = nullptr;
        int (*selectInput) (::Display*, ::Window, long) = nullptr;
    };

    // How long the message thread waits for the server before typing keys without it. An engine
    // may load its dictionaries when it is first used (Fcitx 5's pinyin takes two seconds for its
    // first key on a busy machine): until a server has committed text once, it gets longer.
    static constexpr juce::uint32 stuckAfterMs = 1000, firstUseStuckAfterMs = 5000, reopenAfterMs = 3000;
    static constexpr int probeAfterMs = 500;

    static inline std::unique_ptr<InputMethod> instance;

    // Both threads
    std::mutex mutex;
    std::deque<std::function<void()>> requests;
    std::vector<std::pair<juce::uint64, XEvent>> keysNotYetFiltered;
    // The keys the server took since it last committed text or ended a word: what it is composing
    // from them would die with it.
    std::vector<XEvent> keysWithTheServer;
    std::atomic<juce::uint32> busySince { 0 }, patienceMs { firstUseStuckAfterMs };
    // When the server was given the first key it has not answered yet (0: none). The message
    // thread watches for as long as there is one: a server that hangs after a burst of keys has
    // them typed without it even if the user types nothing more.
    std::atomic<juce::uint32> firstUnansweredKey { 0 };
    std::atomic<bool> quitting { false }, available { false }, opening { false }, finished { false };
    bool givenUp = false;   // the message thread typed the server's keys without it: its connection goes
    int wakeFd = -1;

    // The message thread
    ::Window focusedWindow = 0;
    std::map<::Window, juce::Component::SafePointer<juce::Component>> textBoxes;
    std::map<::Window, std::unique_ptr<CompositionView>> compositionViews;
    juce::uint64 lastKey = 0;
    bool handingBackAKey = false;

    // The input method's thread
    Symbols x11;
    ::Display* display = nullptr;
    XIM im = nullptr;
    std::map<::Window, XIC> contexts;
    std::map<::Window, XPoint> spots;
    std::map<::Window, Preedit> preedits;
    bool canDrawPreedit = false, offersRootStyle = false, offersOnTheSpot = false;
    ::Window contextFocused = 0;
    juce::uint32 lastFailedOpen = 0;
    ::Window lastFocused = 0, windowWithTheFocus = 0;
    ::Window rootWindow = 0;
    Atom serversAtom = None;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (InputMethod)
};
} // namespace parchwillow::x11input
