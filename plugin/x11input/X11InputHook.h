#pragma once

#include "HostKeys.h"
#include "KeyText.h"
#include "KeymapHistory.h"
#include "PrimarySelection.h"

namespace parchwillow::x11input
{
/**
    The plug-in's part in the keyboard input of its X11 windows, plugged into JUCE's window system:
    the text of keys in every layout and locale with dead keys and Compose (KeyText), each key read
    with the binding it had when it was pressed (KeymapHistory), keys that the window does not use
    handed on to the host (HostKeys), and Chinese, Japanese and Korean through an X input method
    server (InputMethod). One serves every window of the plug-in; JUCE deletes it at shutdown, which
    ends the input method's and the keymap's threads.
*/
class X11InputHook final : public juce::XInputHook,
                           private juce::DeletedAtShutdown
{
public:
    /** Puts the hook in place, once. */
    static void install();

    /** The hook in place, if it is this one. */
    static X11InputHook* getInstance();

    PrimarySelection& getPrimarySelection() noexcept    { return primarySelection; }

    ~X11InputHook() override;

    //==============================================================================
    bool takeEvent (XEvent&) override;
    bool getKeyText (const XKeyEvent&, KeySym, const char* lookedUpText, juce::String& text) override;
    void keyNotUsed (juce::ComponentPeer&, const XKeyEvent&, bool windowIsEmbedded) override;
    void textInputRequired (juce::ComponentPeer&, juce::TextInputTarget&) override;
    void closeInputMethodContext (juce::ComponentPeer&) override;
    void dismissPendingTextInput (juce::ComponentPeer&) override;
    void windowDestroyed (::Window) override;

private:
    X11InputHook();

    KeyText keyText;
    KeymapHistory keymapHistory;
    HostKeys hostKeys;
    PrimarySelection primarySelection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11InputHook)
};
} // namespace parchwillow::x11input
