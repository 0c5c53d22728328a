#pragma once

#include "X11Headers.h"

namespace parchwillow::x11input
{
/**
    X's PRIMARY selection, as X applications share it: the text selected in the notes is what other
    applications paste with a middle click, and a middle click in the notes pastes theirs. (JUCE's
    clipboard puts only copied text there, with Ctrl+C, and reads it only when the clipboard is empty.)

    The selection is offered from the window of the component that holds it, and its text is asked
    for only when another application wants it: selecting in a long note copies nothing. Text is read
    and sent whole, as JUCE's clipboard sends it, up to the same size (no INCR transfers).
    Everything happens on the message thread; nothing waits for another application.
*/
class PrimarySelection
{
public:
    PrimarySelection() = default;

    /** Makes the component's window the owner of the selection; `selectedText` gives its text
        when another application asks for it. */
    void offer (juce::Component& owner, std::function<juce::String()> selectedText);

    /** The component no longer has a selection: if its window still owns the selection, it lets go. */
    void withdraw (juce::Component& owner);

    /** Asks the selection's owner for its text, which goes to `paste` once it arrives (unless the
        component has gone by then, or the owner has no text). */
    void requestText (juce::Component& requestor, std::function<void (const juce::String&)> paste);

    /** Looks at every event for one of JUCE's windows; true for the selection's own, which it takes. */
    bool takeEvent (const XEvent&);

    /** A window that is going away. */
    void forget (::Window);

private:
    void answer (const XSelectionRequestEvent&);
    void receive (const XSelectionEvent&);
    void ask (Atom target);
    Atom propertyForTransfers (::Display*);
    void forgetOwner();
    void forgetRequest();

    ::Window ownerWindow = 0;
    juce::Component::SafePointer<juce::Component> owner;
    std::function<juce::String()> textOfSelection;

    ::Window requestorWindow = 0;
    juce::Component::SafePointer<juce::Component> requestor;
    std::function<void (const juce::String&)> pasteText;

    Atom transferProperty = None;
    Time latestEventTime = CurrentTime;   // the user's latest input, as the X protocol asks selections to be timed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrimarySelection)
};
} // namespace parchwillow::x11input
