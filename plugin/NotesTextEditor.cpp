#include "NotesTextEditor.h"

// Typing, paste, cut and both delete keys all change the text through insertTextAtCaret.
void NotesTextEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    TextEditor::insertTextAtCaret (textToInsert);
    reportEdit();
}

// Undo and redo change the text without it; their keys are the ones with the command modifier. Other
// such keys (select all, copy, moves by word) make onEdit find the text unchanged.
bool NotesTextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto used = TextEditor::keyPressed (key);

    if (used && key.getModifiers().isCommandDown())
        reportEdit();

    return used;
}

void NotesTextEditor::performPopupMenuAction (int menuItemID)
{
    TextEditor::performPopupMenuAction (menuItemID);
    reportEdit();
}

void NotesTextEditor::reportEdit()
{
    if (onEdit != nullptr)
        onEdit();
}
