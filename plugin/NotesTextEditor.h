#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The notes text box: a juce::TextEditor that reports every change the user makes to its text at
    once, inside the key press or menu action that made it. Its onTextChange comes a pass of the
    message loop later, and a host may save the project before then.

    On X11 its selected text is the desktop's selection (PRIMARY) that other applications paste with
    a middle click, and a middle click into it pastes theirs at the clicked place, as in X's own text
    fields.
*/
class NotesTextEditor final : public juce::TextEditor
{
public:
    NotesTextEditor() = default;

    /** Called on the message thread straight after the user may have changed the text: typing,
        paste, cut, delete, undo and redo. */
    std::function<void()> onEdit;

    /** The time stamp to insert for Ctrl+T or the menu's "Insert Time Stamp": empty when there is none. */
    std::function<juce::String()> timeStampToInsert;

    /** Inserts the time stamp at the caret, over any selection, as typed text is inserted. */
    void insertTimeStamp();

    //==============================================================================
    void insertTextAtCaret (const juce::String& textToInsert) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
    void performPopupMenuAction (int menuItemID) override;
    void focusGained (FocusChangeType cause) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void reportEdit();
    void selectionMayHaveChanged();
    void pasteDesktopSelectionAt (int index);
    juce::String currentTimeStamp() const;

    // Clear of the IDs of JUCE's own items (cut, copy, paste and the rest, from 0x1001).
    static constexpr int insertTimeStampItemId = 0x7101;

    bool hasHadTheFocus = false;
    juce::Range<int> offeredSelection;   // the selection last offered to the desktop as its own

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesTextEditor)
};
