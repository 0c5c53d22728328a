#include "X11InputHook.h"

#include "InputMethod.h"
#include "X11Input.h"

namespace parchwillow::x11input
{
namespace
{
    ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    }
}

void install()
{
    X11InputHook::install();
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
    if (auto* method = InputMethod::getIfOpen())
        method->forget (window);
}
} // namespace parchwillow::x11input
