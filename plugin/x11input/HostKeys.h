#pragma once

#include "X11Headers.h"

namespace parchwillow::x11input
{
/**
    Keys that no component of an embedded window uses go on to the host, so that the host's own
    shortcuts (save, quit, the transport) still work while a plug-in window has the keyboard. X
    delivers a key to the window with the focus or under the pointer and to no other, and a plug-in
    view on Linux has no call for handing a key back. Such a key goes to the host's top-level window
    (the ancestor that the window manager manages) as a synthetic event for the client that made
    that window. Modifier keys go on as they go down and up, so that a host that tracks modifiers
    from key events (JUCE does) reads Ctrl+S as Ctrl+S and not as S. Synthetic keys are never passed
    on again, so that no two windows can hand a key back and forth.
*/
class HostKeys
{
public:
    HostKeys() = default;

    /** A key press that the embedded window did not use (or a modifier key's). */
    void passOnPress (::Window embeddedWindow, const XKeyEvent& press);

    /** A key release: it goes on if its press did. */
    void passOnRelease (::Window embeddedWindow, const XKeyEvent& release);

private:
    static bool send (::Display*, ::Window host, const XKeyEvent&);
    static ::Window findHostWindow (::Display*, ::Window);

    juce::Array<unsigned int> passedOn;   // keys whose press went to the host, so that their release goes too

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeys)
};
} // namespace parchwillow::x11input
