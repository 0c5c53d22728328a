/*
 * Sends key events from an embedded window to the host by copying them, retargeting the copy and
 * posting it with XSendEvent. A press records its keycode once sent, and the matching release is
 * forwarded only if that record exists. Both look up the host window afresh by climbing the window
 * tree.
 */
#include "HostKeys.h"

namespace parchwillow::x11input
{
using juce::X11Symbols;
using juce::XWindowSystemUtilities::ScopedXLock;

void HostKeys::passOnPress (::Window embeddedWindow, const XKeyEvent& press)
{
    if (press.send_event != False)
        return;

    // Auto-repeat can bring several presses before one release, so a keycode is held once and a
    // single removal clears it.
    if (const auto host = findHostWindow (press.display, embeddedWindow); host != 0 && send (press.display, host, press))
        passedOn.addIfNotAlreadyThere (press.keycode);
}

void HostKeys::passOnRelease (::Window embeddedWindow, const XKeyEvent& release)
{
    if (release.send_event != False || ! passedOn.contains (release.keycode))
        return;

    // Forgotten before the lookup, so a host window that can't be found leaves no stale keycode
    // behind.
    passedOn.removeFirstMatchingValue (release.keycode);

    if (const auto host = findHostWindow (release.display, embeddedWindow); host != 0)
        send (release.display, host, release);
}

bool HostKeys::send (::Display* display, ::Window host, const XKeyEvent& key)
{
    XEvent event {};
    event.xkey = key;
    event.xkey.window = host;
    event.xkey.subwindow = None;

    ScopedXLock xLock;
    // A nonzero result means Xlib could encode the event, not that the host received it.
    const auto sent = X11Symbols::getInstance()->xSendEvent (display, host, False, NoEventMask, &event) != 0;
    X11Symbols::getInstance()->xFlush (display);
    return sent;
}

// The nearest ancestor that carries WM_STATE, or the outermost one where no window manager runs.
::Window HostKeys::findHostWindow (::Display* display, ::Window window)
{
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
    ::Window outermost = 0;

    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        {
            ScopedXLock xLock;

            if (X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return outermost;

            if (children != nullptr)
                X11Symbols::getInstance()->xFree (children);
        }

        // If the embedded window is itself directly under the root, outermost is still 0 and
        // nothing is sent.
        if (parent == 0 || parent == root)
            return outermost;

        window = outermost = parent;

        if (wmState != None)
        {
            ScopedXLock xLock;
            juce::XWindowSystemUtilities::GetXProperty property (display, window, wmState, 0, 2, false, wmState);

            if (property.success && property.actualType == wmState)
                return window;
        }
    }

    return outermost;
}
} // namespace parchwillow::x11input
