#include "X11InputHook.h"

#include "InputMethod.h"
#include "X11Input.h"

namespace parchwillow::x11input
{
void install()
{
    X11InputHook::install();
}

void offerSelection (juce::Component& owner, std::function<juce::String()> selectedText)
{
    if (auto* hook = X11InputHook::getInstance())
        hook->getPrimarySelection().offer (owner, std::move (selectedText));
}

void withdrawSelection (juce::Component& owner)
{
    if (auto* hook = X11InputHook::getInstance())
        hook->getPrimarySelection().withdraw (owner);
}

void pasteSelection (juce::Component& requestor, std::function<void (const juce::String&)> paste)
{
    if (auto* hook = X11InputHook::getInstance())
        hook->getPrimarySelection().requestText (requestor, std::move (paste));
}

X11InputHook* X11InputHook::getInstance()
{
    return dynamic_cast<X11InputHook*> (juce::XWindowSystem::getInputHook());
}

void X11InputHook::install()
{
    if (juce::XWindowSystem::getInputHook() == nullptr)
        new X11InputHook();   // owned by JUCE's list of objects deleted at shutdown
}

X11InputHook::X11InputHook()
{
    juce::XWindowSystem::setInputHook (this);
}

X11InputHook::~X11InputHook()
{
    if (juce::XWindowSystem::getInputHook() == this)
        juce::XWindowSystem::setInputHook (nullptr);

    InputMethod::shutdown();
}

bool X11InputHook::takeEvent (XEvent& event)
{
    if (primarySelection.takeEvent (event))
        return true;

    switch (event.xany.type)
    {
        case keyPressEventType:
        case KeyRelease:
            // Keys go to the input method first, if it has the focus; those it does not use come back.
            if (auto* method = InputMethod::getIfOpen())
                return method->takeKeyEvent (event);

            return false;

        case ButtonPress:
            keyText.reset();   // a click may move the focus: a half-typed compose sequence ends
            return false;

        case FocusOut:
            keyText.reset();   // a half-typed compose sequence ends with the focus

            if (auto* method = InputMethod::getIfOpen())
                method->unfocus (event.xany.window);

            return false;

        default:
            return false;
    }
}

bool X11InputHook::getKeyText (const XKeyEvent& press, KeySym keysym, const char* lookedUpText, juce::String& text)
{
    // Xlib read the key with its binding as it is now; a tool that types for the user may have bound
    // the key to something else since the press.
    if (const auto then = keymapHistory.keysymAt (press.keycode, press.state, press.time, keysym == NoSymbol); then.has_value() && *then != keysym)
        return keyText.textOfKeyPress ((juce::uint32) *then, "", (press.state & ControlMask) != 0, text);

    return keyText.textOfKeyPress ((juce::uint32) keysym, lookedUpText, (press.state & ControlMask) != 0, text);
}

void X11InputHook::keyNotUsed (juce::ComponentPeer& peer, const XKeyEvent& key, bool windowIsEmbedded)
{
    if (key.type == KeyRelease)
        hostKeys.passOnRelease (windowOf (peer), key);
    else if (windowIsEmbedded)
        hostKeys.passOnPress (windowOf (peer), key);
}

void X11InputHook::textInputRequired (juce::ComponentPeer& peer, juce::TextInputTarget& target)
{
    if (auto* method = InputMethod::getInstance())
        method->focus (windowOf (peer), peer, target);
}

void X11InputHook::closeInputMethodContext (juce::ComponentPeer& peer)
{
    if (auto* method = InputMethod::getIfOpen())
        method->reset (windowOf (peer));

    // The caret has moved: the input method's window goes with it.
    if (auto* target = peer.findCurrentTextInputTarget())
        textInputRequired (peer, *target);
}

void X11InputHook::dismissPendingTextInput (juce::ComponentPeer& peer)
{
    if (auto* method = InputMethod::getIfOpen())
    {
        method->reset (windowOf (peer));
        method->unfocus (windowOf (peer));
    }
}

void X11InputHook::windowDestroyed (::Window window)
{
    primarySelection.forget (window);

    if (auto* method = InputMethod::getIfOpen())
        method->forget (window);
}
} // namespace parchwillow::x11input
