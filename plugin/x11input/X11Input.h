#pragma once

namespace parchwillow::x11input
{
/** Puts the plug-in's own handling of keys and input methods into JUCE's X11 windows, once (see
    X11InputHook); JUCE takes it out again at shutdown. Safe to call without an X display. */
void install();
} // namespace parchwillow::x11input
