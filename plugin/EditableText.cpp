#include "EditableText.h"

namespace
{
    // Pieces are cut at about this many bytes, and cut again once an edit has made one twice as long.
    constexpr size_t pieceBytes = 64 << 10;

    bool startsACharacter (char byte) noexcept { return ((unsigned char) byte & 0xc0) != 0x80; }

    int charactersIn (const char* utf8, size_t numBytes) noexcept
    {
        int count = 0;
        for (size_t i = 0; i < numBytes; ++i)
            count += startsACharacter (utf8[i]) ? 1 : 0;
        return count;
    }

    /** The byte at which the character `index` of the UTF-8 text starts (its size for the end). */
    size_t byteOfCharacter (const std::string& utf8, int index) noexcept
    {
        size_t byte = 0;
        for (int seen = -1; byte < utf8.size(); ++byte)
            if (startsACharacter (utf8[byte]) && ++seen == index)
                return byte;
        return utf8.size();
    }

    /** Where a piece that starts at `from` ends: about pieceBytes on, at the start of a character. */
    size_t endOfPiece (const std::string& utf8, size_t from) noexcept
    {
        auto end = std::min (utf8.size(), from + pieceBytes);
        while (end < utf8.size() && ! startsACharacter (utf8[end]))
            ++end;
        return end;
    }
}

void EditableText::assign (const juce::String& text)
{
    // Counting the characters would take a pass over the text: a restore of a long note need not.
    whole = text;
    wholeIsCurrent = true;
    pieces.clear();
    piecesAreCurrent = false;
    numChars = -1;
}

int EditableText::length() const noexcept
{
    if (numChars < 0)
        numChars = whole.length();

    return numChars;
}

const juce::String& EditableText::getText()
{
    if (! wholeIsCurrent)
    {
        std::string joined;
        size_t numBytes = 0;
        for (const auto& piece : pieces)
            numBytes += piece.utf8.size();
        joined.reserve (numBytes);
        for (const auto& piece : pieces)
            joined += piece.utf8;

        whole = juce::String (juce::CharPointer_UTF8 (joined.data()), juce::CharPointer_UTF8 (joined.data() + joined.size()));
        wholeIsCurrent = true;
    }

    return whole;
}

std::vector<EditableText::Piece> EditableText::piecesOf (const std::string& utf8)
{
    std::vector<Piece> cut;

    for (size_t from = 0; from < utf8.size();)
    {
        const auto end = endOfPiece (utf8, from);
        Piece piece;
        piece.utf8.assign (utf8, from, end - from);
        piece.numChars = charactersIn (piece.utf8.data(), piece.utf8.size());
        cut.push_back (std::move (piece));
        from = end;
    }

    return cut;
}

void EditableText::splitIntoPieces()
{
    pieces = piecesOf (std::string (whole.toRawUTF8(), whole.getNumBytesAsUTF8()));
    piecesAreCurrent = true;
}

void EditableText::splitLongPiece (size_t index)
{
    if (pieces[index].utf8.size() < 2 * pieceBytes)
        return;

    auto cut = piecesOf (pieces[index].utf8);
    pieces.erase (pieces.begin() + (std::ptrdiff_t) index);
    pieces.insert (pieces.begin() + (std::ptrdiff_t) index, std::make_move_iterator (cut.begin()), std::make_move_iterator (cut.end()));
}

void EditableText::replace (juce::Range<int> range, const juce::String& replacement)
{
    range = range.getIntersectionWith ({ 0, length() });

    if (! piecesAreCurrent)
        splitIntoPieces();

    if (pieces.empty())
        pieces.push_back ({});

    // The pieces that hold the range's start and its end, and where in them: the start in the
    // piece it begins, the end from there on, in the piece it ends (at its end, rather than at the
    // next one's start), so that an empty range at the end of a piece is in the next one's start.
    size_t first = 0;
    int firstOffset = range.getStart();

    while (first + 1 < pieces.size() && firstOffset >= pieces[first].numChars)
        firstOffset -= pieces[first++].numChars;

    auto last = first;
    auto lastOffset = firstOffset + range.getLength();

    while (last + 1 < pieces.size() && lastOffset > pieces[last].numChars)
        lastOffset -= pieces[last++].numChars;

    const auto* inserted = replacement.toRawUTF8();
    const auto insertedBytes = replacement.getNumBytesAsUTF8();
    const auto insertedChars = replacement.length();

    auto& piece = pieces[first];
    const auto startByte = byteOfCharacter (piece.utf8, firstOffset);

    if (first == last)
    {
        const auto endByte = byteOfCharacter (piece.utf8, lastOffset);
        piece.utf8.replace (startByte, endByte - startByte, inserted, insertedBytes);
        piece.numChars += insertedChars - (lastOffset - firstOffset);
    }
    else
    {
        const auto& lastPiece = pieces[last];
        const auto endByte = byteOfCharacter (lastPiece.utf8, lastOffset);
        piece.utf8.resize (startByte);
        piece.utf8.append (inserted, insertedBytes);
        piece.utf8.append (lastPiece.utf8, endByte, std::string::npos);
        piece.numChars = firstOffset + insertedChars + (lastPiece.numChars - lastOffset);
        pieces.erase (pieces.begin() + (std::ptrdiff_t) first + 1, pieces.begin() + (std::ptrdiff_t) last + 1);
    }

    numChars += insertedChars - range.getLength();

    if (pieces[first].utf8.empty() && pieces.size() > 1)
        pieces.erase (pieces.begin() + (std::ptrdiff_t) first);
    else
        splitLongPiece (first);

    wholeIsCurrent = false;
}
