#pragma once

// JUCE's module header with Xlib's headers and JUCE's X11 window system classes (as JUCE's own
// juce_gui_extra reaches them): the input code plugs into JUCE's X11 windows through
// juce::XInputHook. Include this before any other JUCE header.
#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

namespace parchwillow::x11input
{
    // Xlib's KeyPress, whose name JUCE's module header takes back for juce::KeyPress.
    inline constexpr int keyPressEventType = 2;

    /** The X window of one of JUCE's windows. */
    inline ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    }
}
