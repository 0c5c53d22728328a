#include "InputMethod.h"

#include <clocale>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace parchwillow::x11input
{
namespace
{
    juce::ComponentPeer* peerFor (::Window window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i); windowOf (*peer) == window)
                return peer;

        return nullptr;
    }
}

//==============================================================================
InputMethod* InputMethod::getInstance()
{
    if (! isNamedByTheEnvironment())
        return nullptr;

    if (instance == nullptr)
        instance.reset (new InputMethod());

    return instance.get();
}

void InputMethod::shutdown()
{
    // A thread that waits for a hung server may yet come back to its object: it is left to it.
    if (instance != nullptr && ! instance->stop())
        instance.release();

    instance = nullptr;
}

InputMethod::InputMethod()
    : wakeFd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    thread = std::thread ([this] { run(); });
}

InputMethod::~InputMethod()
{
    stop();
    ::close (wakeFd);
}

bool InputMethod::isNamedByTheEnvironment()
{
    static const bool named = []
    {
        const juce::String modifiers (juce::CharPointer_UTF8 (std::getenv ("XMODIFIERS")));
        const auto name = modifiers.fromFirstOccurrenceOf ("@im=", false, false).upToFirstOccurrenceOf ("@", false, false);
        return name.isNotEmpty() && name != "none";
    }();

    return named;
}

juce::Point<int> InputMethod::caretPosition (juce::ComponentPeer& peer, juce::TextInputTarget& target)
{
    auto caret = target.getCaretRectangle().getBottomLeft();

    if (auto* targetComponent = dynamic_cast<juce::Component*> (&target))
        caret = peer.getComponent().getLocalPoint (targetComponent, caret);

    return (caret.toDouble() * peer.getPlatformScaleFactor()).roundToInt();
}

//==============================================================================
// The message thread's side.

void InputMethod::focus (::Window window, juce::ComponentPeer& peer, juce::TextInputTarget& target)
{
    focusedWindow = window;
    textBoxes[window] = dynamic_cast<juce::Component*> (&target);
    const auto caret = caretPosition (peer, target);

    // While the input method is being opened, keys queue behind the attempt instead of skipping the
    // server: the first keys typed after a click would otherwise miss a server that is still
    // answering. If it cannot be opened, they come back and type as without it.
    if (! available)
        opening = true;

    post ([this, window, caret] { imFocus (window, caret); });
}

void InputMethod::unfocus (::Window window)
{
    if (focusedWindow != window)
        return;

    focusedWindow = 0;
    post ([this, window] { imUnfocus (window); });
}

void InputMethod::reset (::Window window)
{
    // A key the server handed back (or one typed without it while it did not answer) moves the caret:
    // anything the server is composing now comes from keys typed after that one, which belong at the
    // new caret, or from keys it has not answered yet. A reset would throw them away.
    if (handingBackAKey)
        return;

    post ([this, window] { imReset (window); });
}

void InputMethod::forget (::Window window)
{
    if (focusedWindow == window)
        focusedWindow = 0;

    textBoxes.erase (window);
    compositionViews.erase (window);
    post ([this, window] { imForget (window); });
}

bool InputMethod::takeKeyEvent (const XEvent& event)
{
    if (isStuck())
        takeBackWaitingKeys();   // they go first

    if (quitting || isStuck() || ! (available || opening) || focusedWindow == 0 || event.xany.window != focusedWindow)
        return false;

    const auto key = ++lastKey;

    {
        const std::scoped_lock lock (mutex);
        keysNotYetFiltered.emplace_back (key, event);
    }

    post ([this, key, event] { imFilterKey (key, event); });
    return true;
}

void InputMethod::post (std::function<void()> request)
{
    if (quitting)
        return;

    {
        const std::scoped_lock lock (mutex);
        requests.push_back (std::move (request));
    }

    wake();

    if (! isTimerRunning())
        startTimer (100);
}

/* Ends the thread, waiting a moment for it. Returns false if it is still waiting for the server. */
bool InputMethod::stop()
{
    stopTimer();

    {
        const std::scoped_lock lock (mutex);
        quitting = true;
        requests.clear();
    }

    wake();

    for (int waited = 0; waited < 1000 && ! finished; waited += 10)
        juce::Thread::sleep (10);

    if (! thread.joinable())
        return true;

    if (finished)
    {
        thread.join();
        return true;
    }

    thread.detach();
    return false;
}

void InputMethod::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
}

bool InputMethod::isStuck() const
{
    const auto since = busySince.load();
    return since != 0 && juce::Time::getMillisecondCounter() - since > patienceMs.load();
}

void InputMethod::timerCallback()
{
    if (isStuck())
        takeBackWaitingKeys();

    const std::scoped_lock lock (mutex);

    if (quitting || (requests.empty() && busySince.load() == 0 && firstUnansweredKey.load() == 0))
        stopTimer();
}

/*  The thread has waited too long for the server: the keys the server took since it last committed
    text, then the keys waiting for it, are typed without it, and the thread drops its connection to that
    server when it comes back, so that nothing the server answers for them later is typed again.
*/
void InputMethod::takeBackWaitingKeys()
{
    std::vector<XEvent> heldByTheServer;
    std::vector<std::pair<juce::uint64, XEvent>> waitingKeys;

    {
        const std::scoped_lock lock (mutex);
        givenUp = true;
        heldByTheServer.swap (keysWithTheServer);
        waitingKeys.swap (keysNotYetFiltered);
    }

    available = false;
    opening = false;

    for (auto& key : heldByTheServer)
        handleAsTyped (key);

    for (auto& key : waitingKeys)
        handleAsTyped (key.second);
}

/* A key the server did not take, handled as if there were no input method. */
void InputMethod::handleAsTyped (XEvent event)
{
    if (auto* peer = peerFor (event.xany.window))
    {
        const juce::ScopedValueSetter<bool> handingBack (handingBackAKey, true);
        juce::XInputHook::handleAsUsual (event);

        if (event.xany.type == keyPressEventType && juce::ComponentPeer::isValidPeer (peer))
            followCaret (*peer);
    }
}

void InputMethod::insertCommittedText (::Window window, const juce::String& text)
{
    if (auto* peer = peerFor (window))
    {
        if (auto* target = textBoxFor (window, *peer))
            target->insertTextAtCaret (text);

        if (juce::ComponentPeer::isValidPeer (peer))
            followCaret (*peer);
    }
}

void InputMethod::showComposition (::Window window, CompositionView::Composition composition)
{
    auto* peer = peerFor (window);
    auto* target = peer != nullptr ? textBoxFor (window, *peer) : nullptr;
    auto* textBox = dynamic_cast<juce::Component*> (target);

    if (composition.text.isEmpty() || textBox == nullptr)
    {
        compositionViews.erase (window);
        return;
    }

    auto& view = compositionViews[window];

    if (view == nullptr)
        view = std::make_unique<CompositionView>();

    view->show (*textBox, target->getCaretRectangle(), std::move (composition));
}

/*  The text box that text committed for this window belongs to. A server commits what was being
    composed when the window loses the focus or the caret is moved (a Korean syllable, a Japanese
    word): by the time it arrives the text box may no longer have the focus, and that text is the
    user's all the same. It goes to the text box that last had the input method's focus in the window.
*/
juce::TextInputTarget* InputMethod::textBoxFor (::Window window, juce::ComponentPeer& peer)
{
    if (auto* focused = peer.findCurrentTextInputTarget())
        return focused;

    if (auto it = textBoxes.find (window); it != textBoxes.end())
        if (auto* component = it->second.getComponent(); component != nullptr && component->getPeer() == &peer)
            if (auto* target = dynamic_cast<juce::TextInputTarget*> (component); target != nullptr && target->isTextInputActive())
                return target;

    return nullptr;
}

/* The server's window goes where the caret has gone, for the next word. */
void InputMethod::followCaret (juce::ComponentPeer& peer)
{
    if (auto* target = peer.findCurrentTextInputTarget())
        focus (x11input::windowOf (peer), peer, *target);
}

//==============================================================================
// The input method's thread.

void InputMethod::run()
{
    if (x11.openDisplay != nullptr && x11.openLocale != nullptr)
        display = x11.openDisplay (nullptr);

    if (display == nullptr)
    {
        quitting = true;   // no key is ever taken
        finished = true;
        return;
    }

    watchForServers();

    // Xlib counts the characters of the text being composed with the C library's multibyte
    // functions, in the calling thread's locale; in the "C" locale that many hosts run in, it reads
    // outside the text, and may loop for good. This thread alone takes a UTF-8 locale for them (the
    // process locale stays the host's), and without one the server draws the text itself.
    locale_t utf8 = nullptr;

    for (auto& name : utf8LocaleNames())
        if ((utf8 = ::newlocale (LC_CTYPE_MASK, name.toRawUTF8(), nullptr)) != nullptr)
            break;

    if (utf8 != nullptr)
        ::uselocale (utf8);

    canDrawPreedit = utf8 != nullptr;
    imOpen();

    while (! quitting)
    {
        pollfd fds[] { { x11.connectionNumber (display), POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        ::poll (fds, 2, probeAfterMs);

        if ((fds[1].revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto readBytes = ::read (wakeFd, &count, sizeof (count));
        }

        for (;;)
        {
            std::function<void()> request;

            {
                const std::scoped_lock lock (mutex);

                if (quitting || givenUp || requests.empty())
                    break;

                request = std::move (requests.front());
                requests.pop_front();
            }

            whileBusy (request);
        }

        if (! isGivenUp())
        {
            readServerEvents();
            probeIfSilent();
        }

        if (isGivenUp() && ! quitting)
            reconnect();
    }

    // Nothing more is said to the server (it may be gone): closing the connection ends the input
    // method on the server's side too.
    x11.closeDisplay (display);

    if (utf8 != nullptr)
    {
        ::uselocale (LC_GLOBAL_LOCALE);
        ::freelocale (utf8);
    }

    finished = true;
}

/*  The first members of Xlib's locale record (XLCd), whose layout has been the same since X11R6:
    Debian ships no Xlcint.h, which declares them.
*/
struct InputMethod::Locale
{
    struct Methods
    {
        void* close;
        char* (*mapModifiers) (void*, const char*, const char*);
        void* openOM;
        XIM (*openIM) (void*, ::Display*, void*, char*, char*);
    };

    struct Core
    {
        char* name;
        char* modifiers;
    };

    Methods* methods;
    Core* core;
};

void InputMethod::imOpen()
{
    // A server that is not running is looked for again now and then, not for every focus.
    const auto now = juce::Time::getMillisecondCounter();

    if (lastFailedOpen != 0 && now - lastFailedOpen < reopenAfterMs)
        return;

    lastFailedOpen = now;
    auto* lcd = openUtf8Locale();

    if (lcd == nullptr)
        return;

    whileBusy ([&]
    {
        // What XSetLocaleModifiers ("") does for the process locale, for ours: the modifiers that
        // XMODIFIERS names.
        if (auto* modifiers = lcd->methods->mapModifiers (lcd, std::getenv ("XMODIFIERS"), ""))
        {
            std::free (lcd->core->modifiers);
            lcd->core->modifiers = modifiers;
        }

        im = lcd->methods->openIM (lcd, display, nullptr, nullptr, nullptr);
    });

    if (im == nullptr)
        return;

    XIMStyles* styles = nullptr;
    whileBusy ([&] { x11.getIMValues (im, XNQueryInputStyle, &styles, nullptr); });

    offersRootStyle = offersOnTheSpot = false;

    for (unsigned short i = 0; styles != nullptr && i < styles->count_styles; ++i)
    {
        offersRootStyle |= styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
        offersOnTheSpot |= canDrawPreedit && styles->supported_styles[i] == (XIMPreeditCallbacks | XIMStatusNothing);
    }

    if (styles != nullptr)
        x11.free (styles);

    if (! offersRootStyle && ! offersOnTheSpot)
    {
        whileBusy ([&] { x11.closeIM (im); });
        im = nullptr;
        return;
    }

    XIMCallback destroyed { reinterpret_cast<XPointer> (this), serverGone };
    x11.setIMValues (im, XNDestroyCallback, &destroyed, nullptr);
    patienceMs = firstUseStuckAfterMs;
    available = true;
    lastFailedOpen = 0;
}

/*  The locale the user's environment names, if it is a UTF-8 one (its language may matter to the
    server), then the plain UTF-8 one.
*/
juce::StringArray InputMethod::utf8LocaleNames()
{
    juce::String user;

    for (auto* variable : { "LC_ALL", "LC_CTYPE", "LANG" })
        if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
        {
            user = juce::String (juce::CharPointer_UTF8 (value));
            break;
        }

    if (user.containsIgnoreCase ("UTF-8") || user.containsIgnoreCase ("utf8"))
        return { user, "C.UTF-8" };

    return { "C.UTF-8" };
}

/*  One of Xlib's locales, by name: XOpenIM would take the one of the process locale. */
InputMethod::Locale* InputMethod::openUtf8Locale()
{
    if (x11.openLocale == nullptr)
        return nullptr;

    for (auto& name : utf8LocaleNames())
        if (auto* lcd = static_cast<Locale*> (x11.openLocale (const_cast<char*> (name.toRawUTF8()))))
            return lcd;

    return nullptr;
}

void InputMethod::serverGone (XIM, XPointer self, XPointer)
{
    // Xlib frees the input method and its contexts after this: none of them may be used again.
    auto& method = *reinterpret_cast<InputMethod*> (self);
    method.available = false;
    method.im = nullptr;
    method.contexts.clear();
    method.contextFocused = 0;

    // The keys it took since it last committed text (it was composing from them, or never answered
    // them) type without it, before any typed after them.
    std::vector<XEvent> heldByTheServer;

    {
        const std::scoped_lock lock (method.mutex);
        heldByTheServer.swap (method.keysWithTheServer);
    }

    method.firstUnansweredKey = 0;

    for (auto& key : heldByTheServer)
        method.passBack (key);

    while (! method.preedits.empty())
        method.clearPreedit (method.preedits.begin()->first);
}

XIC InputMethod::contextFor (::Window window, bool create)
{
    if (im == nullptr)
        return nullptr;

    if (auto it = contexts.find (window); it != contexts.end())
        return it->second;

    if (! create)
        return nullptr;

    auto ic = createContext (window);

    if (ic != nullptr)
        contexts[window] = ic;

    return ic;
}

XIC InputMethod::createContext (::Window window)
{
    XIC ic = nullptr;

    if (offersOnTheSpot)
    {
        // Xlib keeps copies of these.
        XICCallback started { reinterpret_cast<XPointer> (this), reinterpret_cast<XICProc> (preeditStarted) };
        XIMCallback done { reinterpret_cast<XPointer> (this), reinterpret_cast<XIMProc> (preeditDone) };
        XIMCallback drawn { reinterpret_cast<XPointer> (this), reinterpret_cast<XIMProc> (preeditDrawn) };
        XIMCallback caret { reinterpret_cast<XPointer> (this), reinterpret_cast<XIMProc> (preeditCaretMoved) };

        whileBusy ([&]
        {
            auto attributes = x11.createNestedList (0, XNPreeditStartCallback, &started, XNPreeditDoneCallback, &done,
                                                    XNPreeditDrawCallback, &drawn, XNPreeditCaretCallback, &caret, nullptr);
            ic = x11.createIC (im, XNInputStyle, XIMPreeditCallbacks | XIMStatusNothing,
                               XNClientWindow, window, XNFocusWindow, window, XNPreeditAttributes, attributes, nullptr);
            x11.free (attributes);
        });
    }

    if (ic == nullptr && offersRootStyle)
    {
        whileBusy ([&]
        {
            ic = x11.createIC (im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                               XNClientWindow, window, XNFocusWindow, window, nullptr);
        });
    }

    return ic;
}

void InputMethod::imFocus (::Window window, juce::Point<int> caret)
{
    windowWithTheFocus = window;

    if (im == nullptr)
        imOpen();

    opening = false;   // the attempt is over, whatever came of it

    lastFocused = window;
    auto ic = contextFor (window, true);

    if (ic == nullptr)
        return;

    const auto newlyFocused = contextFocused != window;

    if (newlyFocused)
    {
        // One text box has the keys at a time: the server learns that the last one lost them (and
        // commits what was being composed there) before this one takes them.
        if (auto previous = contextFor (contextFocused, false))
            x11.unsetICFocus (previous);

        x11.setICFocus (ic);
        contextFocused = window;
    }

    // Each call waits for the server's answer: it is asked only when the caret has moved.
    const XPoint spot { (short) juce::jlimit (-32768, 32767, caret.x), (short) juce::jlimit (-32768, 32767, caret.y) };
    const auto known = spots.find (window);

    if (newlyFocused || known == spots.end() || known->second.x != spot.x || known->second.y != spot.y)
    {
        spots[window] = spot;
        setSpot (ic, spot);
    }
}

void InputMethod::setSpot (XIC ic, XPoint spot)
{
    whileBusy ([&]
    {
        auto attributes = x11.createNestedList (0, XNSpotLocation, &spot, nullptr);
        x11.setICValues (ic, XNPreeditAttributes, attributes, nullptr);
        x11.free (attributes);
    });
}

void InputMethod::imUnfocus (::Window window)
{
    if (windowWithTheFocus == window)
        windowWithTheFocus = 0;

    if (auto ic = contextFor (window, false); ic != nullptr && contextFocused == window)
    {
        x11.unsetICFocus (ic);
        contextFocused = 0;
    }
}

void InputMethod::imReset (::Window window)
{
    // A server may hand back what was being composed, as the text the reset commits.
    if (auto ic = contextFor (window, false))
    {
        char* composed = nullptr;
        whileBusy ([&] { composed = x11.utf8ResetIC (ic); });
        keysComposed();   // what was composed from them is committed, or dropped

        if (composed != nullptr)
        {
            deliver (window, juce::String::fromUTF8 (composed));
            x11.free (composed);
        }

        clearPreedit (window);
    }
}

void InputMethod::imForget (::Window window)
{
    if (windowWithTheFocus == window)
        windowWithTheFocus = 0;

    spots.erase (window);

    if (auto ic = contextFor (window, false))
    {
        contexts.erase (window);

        if (contextFocused == window)
            contextFocused = 0;

        x11.destroyIC (ic);   // what was being composed is dropped with it
        preedits.erase (window);
    }
}

//==============================================================================
int InputMethod::preeditStarted (XIC, XPointer, XPointer)
{
    return -1;   // no limit on the length of what is composed
}

void InputMethod::preeditDone (XIC ic, XPointer self, XPointer)
{
    auto& method = *reinterpret_cast<InputMethod*> (self);
    method.keysComposed();
    method.clearPreedit (method.windowOf (ic));
}

/* The server changes part of what is being composed: chg_length characters from chg_first give way
   to the text it sends (none, if it sends none; when it sends only highlights, the characters stay). */
void InputMethod::preeditDrawn (XIC ic, XPointer self, XPointer drawnData)
{
    auto& method = *reinterpret_cast<InputMethod*> (self);
    const auto& drawn = *reinterpret_cast<XIMPreeditDrawCallbackStruct*> (drawnData);
    const auto window = method.windowOf (ic);

    if (window == 0)
        return;

    auto& preedit = method.preedits[window];
    const auto size = (int) preedit.text.size();
    const auto first = juce::jlimit (0, size, drawn.chg_first);
    const auto length = juce::jlimit (0, size - first, drawn.chg_length);
    const auto* text = drawn.text;

    std::u32string inserted;

    if (text != nullptr && text->encoding_is_wchar && text->string.wide_char != nullptr)
        for (int i = 0; i < text->length; ++i)
            inserted += (char32_t) text->string.wide_char[i];
    else if (text != nullptr && ! text->encoding_is_wchar && text->string.multi_byte != nullptr)
    {
        const auto utf8 = juce::String::fromUTF8 (text->string.multi_byte);

        for (auto c = utf8.getCharPointer(); ! c.isEmpty();)
            inserted += (char32_t) c.getAndAdvance();
    }

    const auto onlyHighlights = text != nullptr && text->string.multi_byte == nullptr;

    if (! onlyHighlights)
    {
        preedit.text.replace ((size_t) first, (size_t) length, inserted);
        preedit.highlighted.erase (preedit.highlighted.begin() + first, preedit.highlighted.begin() + first + length);
        preedit.highlighted.insert (preedit.highlighted.begin() + first, inserted.size(), false);
    }

    // Highlights for the characters sent, or for the ones they now apply to.
    const auto changed = onlyHighlights ? juce::jmin ((int) text->length, (int) preedit.text.size() - first) : (int) inserted.size();

    if (text != nullptr && text->feedback != nullptr)
        for (int i = 0; i < changed && i < (int) text->length; ++i)
            preedit.highlighted[(size_t) (first + i)] = (text->feedback[i] & (XIMReverse | XIMHighlight)) != 0;

    preedit.caret = juce::jlimit (0, (int) preedit.text.size(), drawn.caret);
    method.showPreedit (window);
}

void InputMethod::preeditCaretMoved (XIC ic, XPointer self, XPointer movedData)
{
    auto& method = *reinterpret_cast<InputMethod*> (self);
    auto& moved = *reinterpret_cast<XIMPreeditCaretCallbackStruct*> (movedData);
    const auto window = method.windowOf (ic);
    auto found = method.preedits.find (window);

    if (found == method.preedits.end())
        return;

    auto& preedit = found->second;
    const auto size = (int) preedit.text.size();

    switch (moved.direction)
    {
        case XIMAbsolutePosition: preedit.caret = moved.position; break;
        case XIMForwardChar:      preedit.caret += 1; break;
        case XIMBackwardChar:     preedit.caret -= 1; break;
        case XIMLineStart:        preedit.caret = 0; break;
        case XIMLineEnd:          preedit.caret = size; break;
        // One line, and no words that the client knows of: the server keeps its own caret there.
        case XIMForwardWord: case XIMBackwardWord: case XIMCaretUp: case XIMCaretDown:
        case XIMNextLine: case XIMPreviousLine: case XIMDontChange: break;
    }

    preedit.caret = juce::jlimit (0, size, preedit.caret);
    moved.position = preedit.caret;
    method.showPreedit (window);
}

::Window InputMethod::windowOf (XIC ic) const
{
    for (auto& [window, context] : contexts)
        if (context == ic)
            return window;

    return 0;
}

void InputMethod::clearPreedit (::Window window)
{
    if (preedits.erase (window) > 0)
        juce::MessageManager::callAsync ([window]
        {
            if (instance != nullptr)
                instance->showComposition (window, {});
        });
}

/* What is being composed goes to the window's text box, on the message thread, in its turn with the
   text the server commits. */
void InputMethod::showPreedit (::Window window)
{
    const auto& preedit = preedits[window];
    CompositionView::Composition composition;
    composition.caret = preedit.caret;

    for (size_t i = 0; i < preedit.text.size(); ++i)
    {
        composition.text += juce::String::charToString ((juce::juce_wchar) preedit.text[i]);

        if (preedit.highlighted[i])
        {
            const auto start = (int) i;
            while (i + 1 < preedit.text.size() && preedit.highlighted[i + 1])
                composition.text += juce::String::charToString ((juce::juce_wchar) preedit.text[++i]);
            composition.highlighted.add ({ start, (int) i + 1 });
        }
    }

    juce::MessageManager::callAsync ([window, composition]() mutable
    {
        if (instance != nullptr)
            instance->showComposition (window, std::move (composition));
    });
}

void InputMethod::imFilterKey (juce::uint64 key, XEvent event)
{
    {
        const std::scoped_lock lock (mutex);

        // Keys taken back while the thread was stuck have been typed already.
        if (keysNotYetFiltered.empty() || keysNotYetFiltered.front().first != key)
            return;

        keysNotYetFiltered.erase (keysNotYetFiltered.begin());
    }

    // Keys the server has handed back are put back at the head of this connection's queue, and Xlib
    // marks the input method as holding one: they were typed before this key and go first. A key
    // filtered in between would take that mark: Xlib would let it through unfiltered, and send the
    // handed-back one to the server a second time, after the keys typed since.
    readServerEvents();

    auto copy = event;
    copy.xany.display = display;

    // Xlib's filter for the context hands the key to the server, which commits text for it, hands
    // it back, or keeps it.
    if (im != nullptr && contextFor (event.xany.window, false) != nullptr && x11.filterEvent (&copy, None))
    {
        {
            const std::scoped_lock lock (mutex);
            keysWithTheServer.push_back (event);
        }

        if (firstUnansweredKey.load() == 0)
            firstUnansweredKey = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());

        return;
    }

    passBack (event);
}

void InputMethod::readServerEvents()
{
    while (! quitting && x11.pending (display) > 0)
    {
        XEvent event;
        x11.nextEvent (display, &event);

        // Once the message thread has typed the server's keys without it, nothing more is taken
        // from this connection.
        if (isGivenUp())
            return;

        // The root window's properties change for every application; only a server's registration
        // matters here, and none of them is the server answering.
        if (event.type == PropertyNotify && event.xproperty.window == rootWindow)
        {
            if (event.xproperty.atom == serversAtom && event.xproperty.state == PropertyNewValue)
                serverRegistered();

            continue;
        }

        firstUnansweredKey = 0;   // the server is answering

        if (event.type != keyPressEventType && event.type != KeyRelease)
        {
            whileBusyFiltering (event);   // the server's messages, which Xlib handles
            continue;
        }

        takeHandedBack (event);
    }
}

/*  The only key events on this connection are those Xlib puts back at the head of the queue: keys
    the server handed back, and text it commits (a key press without a key code). Xlib marks the
    input method as holding one, and the filter clears the mark (answering the server, if it asked)
    and lets the event through. Xlib keeps one mark: when a call that waits for the server has read
    several of them, they lie at the head of the queue, the last one first, and a filter that found
    no mark would send the key to the server again. So only the first is filtered, and all of them
    are taken in the order the server sent them.
*/
void InputMethod::takeHandedBack (XEvent& first)
{
    std::vector<XEvent> handedBack { first };

    while (x11.eventsQueued (display, QueuedAlready) > 0)
    {
        XEvent next;
        x11.peekEvent (display, &next);

        if (next.type != keyPressEventType && next.type != KeyRelease)
            break;

        x11.nextEvent (display, &next);
        handedBack.push_back (next);
    }

    whileBusyFiltering (first);

    for (auto it = handedBack.rbegin(); it != handedBack.rend(); ++it)
    {
        auto& event = *it;

        if (event.type == keyPressEventType && event.xkey.keycode == 0)
        {
            if (auto ic = contextFor (event.xany.window, false))
                commit (ic, event);
        }
        else
        {
            keyHandedBack (event);
            passBack (event);
        }
    }
}

bool InputMethod::whileBusyFiltering (XEvent& event)
{
    bool filtered = false;
    whileBusy ([&] { filtered = x11.filterEvent (&event, None) != 0; });
    return filtered;
}

void InputMethod::commit (XIC ic, XEvent& event)
{
    juce::HeapBlock<char> text;
    int size = 256;
    KeySym keysym = 0;
    Status status = 0;
    int length = 0;

    for (;;)
    {
        text.calloc ((size_t) size + 1);
        length = x11.utf8LookupString (ic, &event.xkey, text, size, &keysym, &status);

        if (status != XBufferOverflow)
            break;

        size = length;
    }

    if ((status == XLookupChars || status == XLookupBoth) && length > 0)
    {
        patienceMs = stuckAfterMs;   // the server is up and running
        keysComposed();
        deliver (event.xany.window, juce::String::fromUTF8 (text, length));
    }
}

/* Committed text goes into the window's text box, on the message thread. */
void InputMethod::deliver (::Window window, const juce::String& committed)
{
    if (committed.isEmpty())
        return;

    if (isGivenUp())
        return;   // for keys that have been typed without the server

    juce::MessageManager::callAsync ([window, committed]
    {
        if (instance != nullptr)
            instance->insertCommittedText (window, committed);
    });
}

/* A key the server handed back (or never took) goes to JUCE's window as typed, on the message thread. */
void InputMethod::passBack (XEvent event)
{
    if (isGivenUp())
        return;   // typed without the server already

    juce::MessageManager::callAsync ([event]() mutable
    {
        if (instance == nullptr)
            return;

        event.xany.display = juce::XWindowSystem::getInstance()->getDisplay();
        instance->handleAsTyped (event);
    });
}

/*  Xlib hands keys to the server without waiting: a server that stops answering would take every
    key and type nothing. When the server has said nothing for a while since the first key it was
    given and has not answered (counted from that key, so that typing on does not put it off), it is
    asked something that it must answer; a server that does not answer leaves the thread stuck, and
    the message thread types those keys without it. An answer is an answer for every key before it.
*/
void InputMethod::probeIfSilent()
{
    if (firstUnansweredKey.load() == 0 || im == nullptr || juce::Time::getMillisecondCounter() - firstUnansweredKey.load() < (juce::uint32) probeAfterMs)
        return;

    // The probe waits for the server's answer: the message thread must see it wait.
    whileBusy ([this]
    {
        if (auto ic = contextFor (contextFocused, false))
            setSpot (ic, spots[contextFocused]);
    });

    firstUnansweredKey = 0;
}

bool InputMethod::isGivenUp()
{
    const std::scoped_lock lock (mutex);
    return givenUp;
}

/* The server committed text, or ended the word it was composing: the keys it took are its. */
void InputMethod::keysComposed()
{
    const std::scoped_lock lock (mutex);
    keysWithTheServer.clear();
}

/* A key the server handed back is typed as it is: it is not one of the keys it is composing from. */
void InputMethod::keyHandedBack (const XEvent& key)
{
    const std::scoped_lock lock (mutex);

    for (auto it = keysWithTheServer.begin(); it != keysWithTheServer.end(); ++it)
        if (it->type == key.type && it->xkey.keycode == key.xkey.keycode && it->xkey.time == key.xkey.time)
        {
            keysWithTheServer.erase (it);
            return;
        }
}

/*  Servers register on the root window (XIM_SERVERS) when they start, and one that restarts
    registers again: that is when a text box with the keys connects to it, as it would on a click,
    so that the next key composes through it. (Xlib's own watch for this, XRegisterIMInstantiateCallback,
    works in the process locale only.)
*/
void InputMethod::watchForServers()
{
    if (x11.defaultRootWindow == nullptr || x11.internAtom == nullptr || x11.selectInput == nullptr)
        return;

    rootWindow = x11.defaultRootWindow (display);
    serversAtom = x11.internAtom (display, "XIM_SERVERS", False);
    x11.selectInput (display, rootWindow, PropertyChangeMask);
}

void InputMethod::serverRegistered()
{
    if (im != nullptr)
        return;

    lastFailedOpen = 0;   // the next focus looks for it at once

    if (windowWithTheFocus == 0)
        return;

    imFocus (windowWithTheFocus, knownCaret (windowWithTheFocus));
}

juce::Point<int> InputMethod::knownCaret (::Window window) const
{
    const auto known = spots.find (window);
    return known != spots.end() ? juce::Point<int> (known->second.x, known->second.y) : juce::Point<int>();
}

/*  The message thread has typed the keys of a server that did not answer without it: the connection
    to that server is closed (with whatever it still has to say), and a new one opened for the text
    box that had the keys.
*/
void InputMethod::reconnect()
{
    while (! preedits.empty())
        clearPreedit (preedits.begin()->first);

    const auto caret = knownCaret (lastFocused);
    im = nullptr;
    contexts.clear();
    spots.clear();
    contextFocused = 0;
    firstUnansweredKey = 0;
    whileBusy ([this] { x11.closeDisplay (display); });
    display = x11.openDisplay (nullptr);

    {
        const std::scoped_lock lock (mutex);
        givenUp = false;
        keysWithTheServer.clear();
    }

    if (display == nullptr)
    {
        quitting = true;   // no key is taken any more
        return;
    }

    watchForServers();
    lastFailedOpen = 0;

    if (lastFocused != 0)
        imFocus (lastFocused, caret);
}

//==============================================================================
InputMethod::Symbols::Symbols()
{
    auto bind = [this] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (library.getFunction (name));
    };

    if (! library.open ("libX11.so.6"))
        return;

    bind (openDisplay, "XOpenDisplay");
    bind (closeDisplay, "XCloseDisplay");
    bind (connectionNumber, "XConnectionNumber");
    bind (pending, "XPending");
    bind (eventsQueued, "XEventsQueued");
    bind (peekEvent, "XPeekEvent");
    bind (nextEvent, "XNextEvent");
    bind (filterEvent, "XFilterEvent");
    bind (getIMValues, "XGetIMValues");
    bind (setIMValues, "XSetIMValues");
    bind (closeIM, "XCloseIM");
    bind (createIC, "XCreateIC");
    bind (destroyIC, "XDestroyIC");
    bind (setICFocus, "XSetICFocus");
    bind (unsetICFocus, "XUnsetICFocus");
    bind (setICValues, "XSetICValues");
    bind (getICValues, "XGetICValues");
    bind (utf8ResetIC, "Xutf8ResetIC");
    bind (utf8LookupString, "Xutf8LookupString");
    bind (createNestedList, "XVaCreateNestedList");
    bind (free, "XFree");
    bind (openLocale, "_XOpenLC");
    bind (defaultRootWindow, "XDefaultRootWindow");
    bind (internAtom, "XInternAtom");
    bind (selectInput, "XSelectInput");
}
} // namespace parchwillow::x11input
