#include "NotesTextEditor.h"

// Typing, paste, cut and both delete keys all change the text through insertTextAtCaret.
void NotesTextEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    TextEditor::insertTextAtCaret (textToInsert);

    // Text can arrive once the box has lost the keyboard focus: an input method commits the syllable
    // being composed after the window has lost it. On losing the focus the box copied its text into
    // its text Value, and that Value's change message, due a moment later, sets the box's text back
    // to the copy: the copy is brought up to date, or the new text would be undone. (A box that has
    // never had the focus has made no copy, and the copy costs a copy of the whole text.)
    if (hasHadTheFocus && ! hasKeyboardFocus (true))
        getTextValue();

    reportEdit();
}

// Undo and redo change the text without it; their keys are the ones with the command modifier. Other
// such keys (select all, copy, moves by word) make onEdit find the text unchanged.
bool NotesTextEditor::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+T is the box's own even when there is no stamp to insert, so that it never reaches the
    // host as one of its shortcuts.
    if (key == juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0))
    {
        insertTimeStamp();
        return true;
    }

    const auto used = TextEditor::keyPressed (key);

    if (used && key.getModifiers().isCommandDown())
        reportEdit();

    return used;
}

void NotesTextEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event)
{
    TextEditor::addPopupMenuItems (menu, event);
    menu.addSeparator();
    menu.addItem (insertTimeStampItemId, "Insert Time Stamp", ! isReadOnly() && currentTimeStamp().isNotEmpty());
}

void NotesTextEditor::performPopupMenuAction (int menuItemID)
{
    if (menuItemID == insertTimeStampItemId)
    {
        insertTimeStamp();
        return;
    }

    TextEditor::performPopupMenuAction (menuItemID);
    reportEdit();
}

void NotesTextEditor::insertTimeStamp()
{
    if (isReadOnly())
        return;

    // Inserted as typed text is (over the selection, and reported as an edit), but as a step of its
    // own for undo, as a paste is.
    if (const auto stamp = currentTimeStamp(); stamp.isNotEmpty())
    {
        newTransaction();
        insertTextAtCaret (stamp);
        newTransaction();
    }
}

juce::String NotesTextEditor::currentTimeStamp() const
{
    return timeStampToInsert != nullptr ? timeStampToInsert() : juce::String();
}

void NotesTextEditor::focusGained (FocusChangeType cause)
{
    hasHadTheFocus = true;
    TextEditor::focusGained (cause);
}

void NotesTextEditor::reportEdit()
{
    if (onEdit != nullptr)
        onEdit();
}
