#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

//==============================================================================
/**
    A text that takes an edit in time of the edit rather than of the whole text: the notes as the
    processor keeps them while they are typed, so that each key costs no copy of a long note. It is
    held whole as given (assign), and in pieces of about 64 KiB from its first edit on; the whole is
    made again from the pieces when it is next asked for, once for any number of edits.

    Indices count characters (Unicode code points), as juce::String and juce::TextEditor count them.
    Not thread-safe: its owner locks around it.
*/
class EditableText
{
public:
    EditableText() = default;

    /** Replaces the whole text. */
    void assign (const juce::String& text);

    /** The whole text (shared, not copied, until the next edit). */
    const juce::String& getText();

    /** The number of characters (counted when first asked for after an assign). */
    int length() const noexcept;

    /** Replaces the characters of a range (clipped to the text) with others. */
    void replace (juce::Range<int> range, const juce::String& replacement);

private:
    struct Piece
    {
        std::string utf8;
        int numChars = 0;
    };

    static std::vector<Piece> piecesOf (const std::string& utf8);   // cut where pieces end
    void splitIntoPieces();
    void splitLongPiece (size_t index);

    juce::String whole;
    bool wholeIsCurrent = true;
    std::vector<Piece> pieces;
    bool piecesAreCurrent = false;
    mutable int numChars = 0;   // -1 until counted

    JUCE_LEAK_DETECTOR (EditableText)
};
