#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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

    /** Puts a text in the box in place of its own, as setText does, with no undo history. A long text
        goes in a part at a time, the first at once and each further part on a later pass of the
        message loop, so that no pass keeps the host's message thread for long: the user sees the
        start of the note at once. Until the last part is in, the box holds the start of the text and
        takes no edit of its own: a key, a paste or an input method's text first puts in the rest. */
    void showText (const juce::String& text, bool sendTextChangeMessage);

    /** Whether all of the text last given to showText is in the box. */
    bool showsAllOfItsText() const noexcept { return textToShow.isEmpty(); }

    /** Called once the last part of a text shown a part at a time is in the box. */
    std::function<void()> onAllOfTheTextShown;

    /** An edit made through insertTextAtCaret (typing, a paste, a cut, both delete keys, an input
        method's text): the range of characters it replaced, the text the box put there, and the box's
        change count before and after it. */
    struct Edit
    {
        juce::Range<int> replaced;
        juce::String replacement;
        juce::uint64 changeCountBefore = 0, changeCountAfter = 0;
    };

    /** The last such edit, if any. */
    const std::optional<Edit>& getLastEdit() const noexcept { return lastEdit; }

    /** The largest part of a text that showText puts in at once, in bytes of UTF-8. */
    static constexpr size_t bytesShownAtOnce = 4 << 20;

    /** How long the message loop has to itself between two parts, in milliseconds. */
    static constexpr int pauseBetweenPartsMs = 10;

    //==============================================================================
    void insertTextAtCaret (const juce::String& textToInsert) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
    void performPopupMenuAction (int menuItemID) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool isTextInputActive() const override;

private:
    void showEditNow();
    void reportEdit();
    void selectionMayHaveChanged();
    void pasteDesktopSelectionAt (int index);
    juce::String currentTimeStamp() const;
    void showNextPartAfterAPause();
    void showNextPart (size_t maxBytes = bytesShownAtOnce);
    void showTheRestOfTheText();

    // Clear of the IDs of JUCE's own items (cut, copy, paste and the rest, from 0x1001).
    static constexpr int insertTimeStampItemId = 0x7101;

    juce::Range<int> offeredSelection;   // the selection last offered to the desktop as its own
    std::optional<Edit> lastEdit;

    // A text being shown a part at a time, and how many of its bytes are in the box. Meanwhile the
    // box is read-only, so that the parts it takes make no steps of undo.
    juce::String textToShow;
    size_t bytesToShow = 0, bytesShown = 0;
    bool showingAPart = false;
    double lastPartEnded = 0;   // in milliseconds of juce::Time::getMillisecondCounterHiRes
    juce::TimedCallback nextPartToShow { [this] { showNextPartAfterAPause(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesTextEditor)
};
