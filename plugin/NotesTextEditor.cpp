#include "NotesTextEditor.h"

#include "x11input/X11Input.h"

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
    selectionMayHaveChanged();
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

    selectionMayHaveChanged();   // Shift with a move, or select all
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
    selectionMayHaveChanged();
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

// The middle button pastes the desktop's selection; it neither moves the caret nor selects, so that
// the notes' own selection is still there to be pasted when its text is asked for.
void NotesTextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
    {
        if (auto* peer = getPeer())
            peer->closeInputMethodContext();

        if (! isReadOnly())
            pasteDesktopSelectionAt (getTextIndexAt (e.getPosition()));

        return;
    }

    TextEditor::mouseDown (e);
    selectionMayHaveChanged();
}

void NotesTextEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
        return;

    TextEditor::mouseDrag (e);
    selectionMayHaveChanged();
}

void NotesTextEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
        return;

    TextEditor::mouseUp (e);
    selectionMayHaveChanged();
}

void NotesTextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
        return;

    TextEditor::mouseDoubleClick (e);
    selectionMayHaveChanged();
}

void NotesTextEditor::selectionMayHaveChanged()
{
    const auto selected = getHighlightedRegion();

    if (selected == offeredSelection)
        return;

    offeredSelection = selected;

    // The text is read only when another application asks for it.
    if (selected.isEmpty())
        parchwillow::x11input::withdrawSelection (*this);
    else
        parchwillow::x11input::offerSelection (*this, [this] { return getHighlightedText(); });
}

// Pasted as a paste is: one step for undo, reported as an edit, the caret after it.
void NotesTextEditor::pasteDesktopSelectionAt (int index)
{
    parchwillow::x11input::pasteSelection (*this, [this, index] (const juce::String& text)
    {
        if (isReadOnly())
            return;

        newTransaction();
        setCaretPosition (juce::jmin (index, getTotalNumChars()));
        insertTextAtCaret (text);
        newTransaction();
    });
}

void NotesTextEditor::reportEdit()
{
    if (onEdit != nullptr)
        onEdit();
}
