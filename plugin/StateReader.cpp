#include "StateReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace StateReader
{
    //==============================================================================
    namespace
    {
        constexpr char replacementCharacter[] = "\xEF\xBF\xBD";   // U+FFFD

        /** The length of the valid UTF-8 sequence that starts at `s`, or 0 if none starts there. */
        size_t validSequenceLength (const unsigned char* s, size_t available)
        {
            const auto lead = s[0];

            if (lead < 0x80)
                return 1;

            size_t length = 0;
            unsigned char low = 0x80, high = 0xbf;    // the range allowed for the second byte

            if      (lead >= 0xc2 && lead <= 0xdf) { length = 2; }
            else if (lead == 0xe0)                 { length = 3; low = 0xa0; }   // no overlong forms
            else if (lead >= 0xe1 && lead <= 0xec) { length = 3; }
            else if (lead == 0xed)                 { length = 3; high = 0x9f; }  // no surrogates
            else if (lead >= 0xee && lead <= 0xef) { length = 3; }
            else if (lead == 0xf0)                 { length = 4; low = 0x90; }   // no overlong forms
            else if (lead >= 0xf1 && lead <= 0xf3) { length = 4; }
            else if (lead == 0xf4)                 { length = 4; high = 0x8f; }  // nothing above U+10FFFF
            else                                   { return 0; }

            if (available < length || s[1] < low || s[1] > high)
                return 0;

            for (size_t i = 2; i < length; ++i)
                if (s[i] < 0x80 || s[i] > 0xbf)
                    return 0;

            return length;
        }
    }

    namespace
    {
        constexpr std::uint64_t highBits = 0x8080808080808080ull;
        constexpr std::uint64_t lowBits = 0x0101010101010101ull;

        // Sixteen bytes as one value, in GCC's and Clang's vector extension: the compiler keeps it in
        // a vector register (SSE2 on x86-64, NEON on ARM) instead of in eight words on the stack.
        using SixteenBytes = signed char __attribute__ ((vector_size (16)));

        /** Whether the 64 bytes at `s` are all ASCII and none of them is zero; if they are, and `copyTo`
            is given, they are copied there from the registers that checked them. */
        bool isAsciiWithoutZero64 (const unsigned char* s, unsigned char* copyTo)
        {
            SixteenBytes a, b, c, d;
            std::memcpy (&a, s, 16);
            std::memcpy (&b, s + 16, 16);
            std::memcpy (&c, s + 32, 16);
            std::memcpy (&d, s + 48, 16);

            // As signed bytes, those from 1 to 127 are the ones above zero; each comparison gives all
            // ones in a byte where it holds.
            const SixteenBytes good = (a > 0) & (b > 0) & (c > 0) & (d > 0);

            std::uint64_t halves[2];
            std::memcpy (halves, &good, sizeof (halves));

            if ((halves[0] & halves[1]) != ~std::uint64_t {})
                return false;

            if (copyTo != nullptr)
            {
                std::memcpy (copyTo, &a, 16);
                std::memcpy (copyTo + 16, &b, 16);
                std::memcpy (copyTo + 32, &c, 16);
                std::memcpy (copyTo + 48, &d, 16);
            }

            return true;
        }

        /** Whether the eight bytes of `word` are all ASCII and none of them is zero. */
        bool isAsciiWithoutZero8 (std::uint64_t word)
        {
            const auto zeroBytes = (word - lowBits) & ~word & highBits;
            return ((word & highBits) | zeroBytes) == 0;
        }

        /** Where the first zero byte, or the first byte that starts no valid sequence, lies at or after
            `from`; `numBytes` if there is neither. The bytes before it are copied to `copyTo` at the
            same offsets, if it is given: one pass over the bytes checks and copies them. */
        size_t findZeroOrInvalidByte (const unsigned char* s, size_t numBytes, size_t from,
                                      unsigned char* copyTo = nullptr)
        {
            const auto copy = [copyTo, s] (size_t offset, size_t length)
            {
                if (copyTo != nullptr)
                    std::memcpy (copyTo + offset, s + offset, length);
            };

            for (auto i = from; i < numBytes;)
            {
                // Plain ASCII goes 64 bytes at a time, then eight at a time: notes are mostly that.
                while (numBytes - i >= 64 && isAsciiWithoutZero64 (s + i, copyTo != nullptr ? copyTo + i : nullptr))
                    i += 64;

                if (i == numBytes)
                    break;

                if (std::uint64_t word; numBytes - i >= sizeof (word)
                                          && (std::memcpy (&word, s + i, sizeof (word)), isAsciiWithoutZero8 (word)))
                {
                    copy (i, sizeof (word));
                    i += sizeof (word);
                    continue;
                }

                const auto length = s[i] != 0 ? validSequenceLength (s + i, numBytes - i) : 0;

                if (length == 0)
                    return i;

                copy (i, length);
                i += length;
            }

            return numBytes;
        }

        /** The text of `numBytes` bytes that hold no zero, with each byte that starts no valid sequence
            replaced by U+FFFD; the first such byte is at `invalid`. */
        juce::String repairedText (const unsigned char* s, size_t numBytes, size_t invalid)
        {
            // The valid runs are copied whole, with one U+FFFD for each byte between them.
            juce::MemoryOutputStream clean (numBytes + 16);

            for (size_t start = 0;;)
            {
                clean.write (s + start, invalid - start);

                if (invalid == numBytes)
                    break;

                clean.write (replacementCharacter, 3);
                start = invalid + 1;
                invalid = findZeroOrInvalidByte (s, numBytes, start);
            }

            // The text is made from a pair of pointers rather than String::fromUTF8, whose int size
            // would wrap for a repaired text past 2 GiB (each invalid byte becomes three).
            const auto* repaired = static_cast<const char*> (clean.getData());
            return juce::String (juce::CharPointer_UTF8 (repaired), juce::CharPointer_UTF8 (repaired + clean.getDataSize()));
        }
    }

    Text textBeforeZero (const char* bytes, size_t numBytes)
    {
        if (numBytes == 0)
            return {};

        const auto* s = reinterpret_cast<const unsigned char*> (bytes);

        // The text is copied while it is checked, into a string with room for all the bytes: the
        // bytes after the text (the rest of a state, say) are few beside it. This is how JUCE's own
        // string functions fill a string.
        juce::String text;
        text.preallocateBytes (numBytes + 1);
        auto* copy = reinterpret_cast<unsigned char*> (text.getCharPointer().getAddress());

        const auto stop = findZeroOrInvalidByte (s, numBytes, 0, copy);

        if (stop == numBytes || s[stop] == 0)
        {
            // A string keeps its room while it lives; one that many bytes followed gets its own size.
            if (numBytes - stop > 4096)
                return { juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + stop)), stop };

            copy[stop] = 0;
            return { std::move (text), stop };
        }

        // A damaged text: its end is still the first zero, which lies after the first invalid byte.
        const auto* zero = static_cast<const unsigned char*> (std::memchr (s + stop, 0, numBytes - stop));
        const auto textSize = zero != nullptr ? static_cast<size_t> (zero - s) : numBytes;
        return { repairedText (s, textSize, stop), textSize };
    }

    //==============================================================================
    namespace
    {
        // Markers of JUCE's binary var form (juce::var::writeToStream).
        enum VarMarker : int { intMarker = 1, boolTrueMarker = 2, boolFalseMarker = 3, doubleMarker = 4,
                               stringMarker = 5, int64Marker = 6, arrayMarker = 7, binaryMarker = 8 };

        class BoundedTreeReader
        {
        public:
            BoundedTreeReader (const void* data, size_t size) : input (data, size, false) {}

            /** The whole tree, or an invalid one if the data holds none or the tree is over a limit. */
            juce::ValueTree readWholeTree()
            {
                auto tree = readTree (0);
                return overLimit ? juce::ValueTree() : tree;
            }

        private:
            juce::ValueTree readTree (int depth)
            {
                const auto type = readName();

                // A node that cannot be read, or lies too deep, ends the whole tree there: the bytes
                // after it can no longer be told apart from its own, and reading them as more
                // siblings would make up nodes that a second save and restore would not reproduce.
                if (type.isEmpty() || depth > maxTreeDepth || overLimit)
                {
                    stopped = true;
                    return {};
                }

                // Over a limit, nothing more is read: the tree is refused as a whole, so the time and
                // names it costs stop there.
                if (++nodesRead > maxTreeNodes)
                    return stopOverLimit();

                juce::ValueTree tree { juce::Identifier (type) };
                const auto numProperties = readCount();

                if (numProperties < 0)
                    return tree;

                // Once the data has run out nothing more can be read: stopping there keeps a count
                // that the data merely claims from costing a loop of its own at every level.
                for (int i = 0; i < numProperties && ! input.isExhausted(); ++i)
                {
                    const auto name = readName();

                    if (overLimit || i >= maxNodeProperties || ++propertiesRead > maxTreeProperties)
                        return stopOverLimit();

                    if (name.isEmpty())
                        continue;

                    // A property holding a double that is not a number is left out: JUCE cannot even
                    // turn such a value into text safely.
                    if (auto value = readVar (depth); ! isNaN (value))
                        tree.setProperty (juce::Identifier (name), std::move (value), nullptr);
                }

                const auto numChildren = readCount();

                for (int i = 0; i < numChildren && ! stopped; ++i)
                {
                    auto child = readTree (depth + 1);

                    if (! child.isValid())
                        break;

                    tree.appendChild (child, nullptr);
                }

                return tree;
            }

            juce::ValueTree stopOverLimit()
            {
                overLimit = stopped = true;
                return {};
            }

            static bool isNaN (const juce::var& v) { return v.isDouble() && std::isnan (static_cast<double> (v)); }

            juce::int64 remaining() { return input.getNumBytesRemaining(); }

            /** A zero-terminated string (or the rest of the data), as InputStream::readString reads it,
                but with invalid UTF-8 repaired so that it is written back exactly as it was read. */
            juce::String readText()
            {
                const auto* start = static_cast<const char*> (input.getData()) + input.getPosition();
                const auto available = static_cast<size_t> (remaining());
                const auto* terminator = static_cast<const char*> (std::memchr (start, 0, available));
                const auto length = terminator != nullptr ? static_cast<size_t> (terminator - start) : available;

                // Only the name's own bytes go to the text, which makes room for all it is given.
                input.skipNextBytes (static_cast<juce::int64> (length + (terminator != nullptr ? 1 : 0)));
                return textBeforeZero (start, length).text;
            }

            /** A type or property name; one longer than maxNameBytes puts the tree over a limit. The
                length counts once invalid UTF-8 is repaired, as the name will be saved again. */
            juce::String readName()
            {
                const auto* start = static_cast<const char*> (input.getData()) + input.getPosition();
                const auto available = static_cast<size_t> (remaining());

                if (std::memchr (start, 0, std::min (available, maxNameBytes + 1)) == nullptr && available > maxNameBytes)
                {
                    stopOverLimit();
                    return {};
                }

                auto name = readText();

                if (name.getNumBytesAsUTF8() > maxNameBytes)
                {
                    stopOverLimit();
                    return {};
                }

                return name;
            }

            /** A count of items that each take at least one byte: more than the bytes left is malformed. */
            int readCount()
            {
                const auto count = input.readCompressedInt();
                return count > remaining() ? 0 : count;
            }

            juce::var readVar (int depth)
            {
                const auto numBytes = readCount();

                if (numBytes <= 0)
                    return {};

                switch (input.readByte())
                {
                    case intMarker:       return input.readInt();
                    case int64Marker:     return input.readInt64();
                    case boolTrueMarker:  return true;
                    case boolFalseMarker: return false;
                    case doubleMarker:    return input.readDouble();

                    case stringMarker:
                    {
                        juce::MemoryBlock text;
                        input.readIntoMemoryBlock (text, numBytes - 1);

                        if (text.isEmpty())
                            return juce::String();

                        // The stored bytes end with the string's zero terminator.
                        return textBeforeZero (static_cast<const char*> (text.getData()), text.getSize()).text;
                    }

                    case binaryMarker:
                    {
                        // An empty block reads as nothing: JUCE compares two empty blocks with a
                        // memcmp of null pointers when a property name repeats.
                        juce::MemoryBlock block;
                        input.readIntoMemoryBlock (block, numBytes - 1);
                        return block.isEmpty() ? juce::var() : juce::var (block);
                    }

                    case arrayMarker:
                    {
                        juce::Array<juce::var> elements;

                        // An array nested too deep reads as empty, and its bytes are passed over.
                        if (depth > maxTreeDepth)
                        {
                            input.skipNextBytes (numBytes - 1);
                            return elements;
                        }

                        for (int i = readCount(); --i >= 0 && ! input.isExhausted();)
                        {
                            if (auto element = readVar (depth + 1); ! isNaN (element))
                                elements.add (std::move (element));
                            else
                                elements.add ({});
                        }

                        return elements;
                    }

                    default:
                        input.skipNextBytes (numBytes - 1);
                        return {};
                }
            }

            juce::MemoryInputStream input;
            int nodesRead = 0, propertiesRead = 0;
            bool stopped = false, overLimit = false;
        };
    }

    juce::ValueTree treeFromBinary (const void* data, size_t numBytes)
    {
        return BoundedTreeReader (data, numBytes).readWholeTree();
    }

    //==============================================================================
    namespace
    {
        void countNodesAndProperties (const juce::ValueTree& tree, int& nodes, int& properties)
        {
            ++nodes;
            properties += tree.getNumProperties();

            for (const auto& child : tree)
                countNodesAndProperties (child, nodes, properties);
        }
    }

    bool staysWithinLimitsWithParameters (const juce::ValueTree& tree, const juce::StringArray& parameterIds)
    {
        static const juce::Identifier id ("id"), value ("value");
        int nodes = 0, properties = 0;
        countNodesAndProperties (tree, nodes, properties);

        for (const auto& parameterId : parameterIds)
        {
            const auto child = tree.getChildWithProperty (id, parameterId);

            if (! child.isValid())
            {
                nodes += 1;
                properties += 2;
            }
            else if (! child.hasProperty (value))
            {
                properties += 1;

                if (child.getNumProperties() + 1 > maxNodeProperties)
                    return false;
            }
        }

        return nodes <= maxTreeNodes && properties <= maxTreeProperties;
    }
}
