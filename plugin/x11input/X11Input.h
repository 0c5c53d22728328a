#pragma once

#include <functional>

namespace juce
{
    class Component;
    class String;
}

namespace parchwillow::x11input
{
/** Puts the plug-in's own handling of keys and input methods into JUCE's X11 windows, once (see
    X11InputHook); JUCE takes it out again at shutdown. Safe to call without an X display. */
void install();

/** X's PRIMARY selection, which X applications paste with a middle click: offered from the
    component's window while it has text selected (`selectedText` gives that text when another
    application asks), withdrawn when it has none, and read for a middle click into it (`paste` gets
    the text when it arrives). Each does nothing without an X display or the component's window. */
void offerSelection (juce::Component&, std::function<juce::String()> selectedText);
void withdrawSelection (juce::Component&);
void pasteSelection (juce::Component&, std::function<void (const juce::String&)> paste);
} // namespace parchwillow::x11input
