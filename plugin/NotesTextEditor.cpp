#include "NotesTextEditor.h"

#include "x11input/X11Input.h"

#include <cstring>
#include <limits>

namespace
{
    /** Where a part of a text that starts at byte `from` ends: at most `maxBytes` on, after a line
        break in the part's last quarter if there is one, otherwise after a space there, otherwise at
        the start of a character, and never between a CR and its LF. */
    size_t endOfPart (const char* text, size_t size, size_t from, size_t maxBytes)
    {
        if (size - from <= maxBytes)
            return size;

        const auto limit = from + maxBytes;
        const auto searchFrom = limit - maxBytes / 4;

        for (const char separator : { '\n', ' ' })
            if (const auto* found = static_cast<const char*> (memrchr (text + searchFrom, separator, limit - searchFrom)))
                return (size_t) (found - text) + 1;

        auto end = limit;

        while (end > from + 1 && ((unsigned char) text[end] & 0xc0) == 0x80)
            --end;

        if (end > from + 1 && text[end - 1] == '\r' && text[end] == '\n')
            --end;

        return end;
    }
}

void NotesTextEditor::showText (const juce::String& text, bool sendTextChangeMessage)
{
    nextPartToShow.stopTimer();

    const auto* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    const auto firstPart = endOfPart (utf8, size, 0, bytesShownAtOnce);

    if (firstPart == size)
    {
        textToShow = {};
        setReadOnly (false);
        setText (text, sendTextChangeMessage);
        return;
    }

    textToShow = text;
    bytesToShow = size;
    bytesShown = firstPart;
    lastPartEnded = juce::Time::getMillisecondCounterHiRes();
    setReadOnly (true);

    // The box's text Value takes the first part without telling the box: its change message, a pass
    // later, would set the box's text back to the first part, over the parts put in since.
    setText (juce::String (juce::CharPointer_UTF8 (utf8), juce::CharPointer_UTF8 (utf8 + firstPart)), false);

    if (sendTextChangeMessage)
        textChanged();

    nextPartToShow.startTimer (pauseBetweenPartsMs);
}

void NotesTextEditor::showNextPart (size_t maxBytes)
{
    if (showsAllOfItsText())
        return;

    const auto* utf8 = textToShow.toRawUTF8();
    const auto end = endOfPart (utf8, bytesToShow, bytesShown, maxBytes);
    const juce::String part (juce::CharPointer_UTF8 (utf8 + bytesShown), juce::CharPointer_UTF8 (utf8 + end));
    bytesShown = end;

    // The part goes in at the end, and the caret, the selection and the view stay where they were:
    // the user reads on undisturbed. The box is read-only, so the part makes no step of undo.
    const auto selected = getHighlightedRegion();
    const auto caretAtTheStart = ! selected.isEmpty() && getCaretPosition() == selected.getStart();
    setScrollToShowCursor (false);

    {
        const juce::ScopedValueSetter<bool> inserting (showingAPart, true);
        setCaretPosition (getTotalNumChars());
        insertTextAtCaret (part);
    }

    // A selection made from its end keeps its caret at the start.
    setCaretPosition (caretAtTheStart ? selected.getEnd() : selected.getStart());
    setHighlightedRegion (selected);
    setScrollToShowCursor (true);

    if (end < bytesToShow)
        return;

    nextPartToShow.stopTimer();
    textToShow = {};
    setReadOnly (false);

    if (onAllOfTheTextShown != nullptr)
        onAllOfTheTextShown();
}

// Each part on a pass of the message loop of its own, a pause after the one before it ended: JUCE's
// message queue runs every message that is posted while it runs, timers' among them, so parts that
// followed each other at once (or after a pause counted from their start) kept the host's loop to
// the last one. In the pause the host, the window's input and its paints have their turn.
void NotesTextEditor::showNextPartAfterAPause()
{
    nextPartToShow.stopTimer();

    if (juce::Time::getMillisecondCounterHiRes() - lastPartEnded >= pauseBetweenPartsMs)
    {
        showNextPart();
        lastPartEnded = juce::Time::getMillisecondCounterHiRes();
    }

    if (! showsAllOfItsText())
        nextPartToShow.startTimer (pauseBetweenPartsMs);
}

void NotesTextEditor::showTheRestOfTheText()
{
    showNextPart (std::numeric_limits<size_t>::max());
}

// While a text is being shown a part at a time the box is read-only, but it still takes the input
// method's text: its first text puts in the rest, as a key does.
bool NotesTextEditor::isTextInputActive() const
{
    return ! showsAllOfItsText() || TextEditor::isTextInputActive();
}

// Typing, paste, cut and both delete keys all change the text through insertTextAtCaret.
void NotesTextEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    // An edit needs all of the text in the box.
    if (! showingAPart)
        showTheRestOfTheText();

    const auto replaced = getHighlightedRegion();
    const auto changeCountBefore = getTextChangeCount();
    TextEditor::insertTextAtCaret (textToInsert);

    if (showingAPart)
        return;

    // What the box put in (its line breaks, its filter), which now ends at the caret.
    lastEdit = Edit { replaced, getTextInRange ({ replaced.getStart(), getCaretPosition() }), changeCountBefore,
                      getTextChangeCount() };
    showEditNow();
    reportEdit();
    selectionMayHaveChanged();
}

// An edit is painted as soon as it is made, before it is stored: left to the window's repaint timer,
// it waited for the timer's next tick (10 ms apart on a display that gives no refresh rate, 16.7 ms at
// 60 Hz), and for the copy of the note that storing it makes.
void NotesTextEditor::showEditNow()
{
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

// Undo and redo change the text without it; their keys are the ones with the command modifier. Other
// such keys (select all, copy, moves by word) make onEdit find the text unchanged.
bool NotesTextEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys work on all of the text: one that comes while a long text is still going in puts in the
    // rest first.
    showTheRestOfTheText();

    // Ctrl+T is the box's own even when there is no stamp to insert, so that it never reaches the
    // host as one of its shortcuts.
    if (key == juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0))
    {
        insertTimeStamp();
        return true;
    }

    const auto used = TextEditor::keyPressed (key);

    if (used)
        showEditNow();

    if (used && key.getModifiers().isCommandDown())
        reportEdit();

    selectionMayHaveChanged();   // Shift with a move, or select all
    return used;
}

void NotesTextEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event)
{
    showTheRestOfTheText();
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

// The middle button pastes the desktop's selection; it neither moves the caret nor selects, so that
// the notes' own selection is still there to be pasted when its text is asked for.
void NotesTextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isMiddleButtonDown())
    {
        if (auto* peer = getPeer())
            peer->closeInputMethodContext();

        showTheRestOfTheText();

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
        showTheRestOfTheText();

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
