#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The notes text box: a juce::TextEditor that reports every change the user makes to its text at
    once, inside the key press or menu action that made it. Its onTextChange comes a pass of the
    message loop later, and a host may save the project before then.
*/
class NotesTextEditor final : public juce::TextEditor
{
public:
    NotesTextEditor() = default;

    /** Called on the message thread straight after the user may have changed the text: typing,
        paste, cut, delete, undo and redo. */
    std::function<void()> onEdit;

    //==============================================================================
    void insertTextAtCaret (const juce::String& textToInsert) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void performPopupMenuAction (int menuItemID) override;

private:
    void reportEdit();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesTextEditor)
};
