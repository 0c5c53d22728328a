#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

/** Builds and takes apart Parchwillow's saved state (text, zero byte, parameter tree) in tests, and
    the component state that JUCE's VST3 client makes of it. */
namespace parchwillow::test::StateBlob
{
    inline const char* const parameterIds[] { "text_r", "text_g", "text_b", "bg_r", "bg_g", "bg_b", "font_size" };

    using Values = std::map<std::string, double>;

    /** The value a 0..1 colour channel holds once written: k steps of the single-precision 0.01. */
    inline double grid (int k) { return 0.01f * static_cast<float> (k); }

    /** The defaults as the saved tree holds them, and as a restore that falls back to the defaults
        leaves the parameters: snapped to the 0.01 grid, so the background's 0.2 is the grid value
        just below it. Only a fresh instance holds the unsnapped 0.2. */
    inline Values defaults()
    {
        return { { "text_r", 1.0f }, { "text_g", 1.0f }, { "text_b", 1.0f },
                 { "bg_r", grid (20) }, { "bg_g", grid (20) }, { "bg_b", grid (20) }, { "font_size", 20.0f } };
    }

    /** A "Parameters" tree with one "PARAM" child per entry, in the given order. */
    inline juce::ValueTree tree (const std::initializer_list<std::pair<const char*, juce::var>>& children)
    {
        juce::ValueTree t ("Parameters");
        for (const auto& [id, value] : children)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            if (! value.isVoid())
                child.setProperty ("value", value, nullptr);
            t.appendChild (child, nullptr);
        }
        return t;
    }

    /** Notes that every way of saving must carry byte for byte: none, plain text, non-ASCII text with
        quotes (which Turtle escapes), CR LF and LF line breaks, and 16 MiB. */
    inline std::vector<std::string> notesThatMustRoundTrip()
    {
        std::string sixteenMiB (16 << 20, '\0');
        for (size_t i = 0; i < sixteenMiB.size(); ++i)
            sixteenMiB[i] = (i % 61 == 60) ? '\n' : (char) ('a' + i % 26);

        return { "",
                 "Chorus: double the vocal",
                 "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8e\x9b \"quoted\"",
                 "line one\r\nline two\nline three\r\n\r\n",
                 sixteenMiB };
    }

    inline juce::MemoryBlock bytes (const void* data, size_t size) { return { data, size }; }
    inline juce::MemoryBlock bytes (const std::string& s)          { return { s.data(), s.size() }; }

    /** The bytes of a string literal that holds zero bytes, without its final terminator. */
    template <size_t size>
    juce::MemoryBlock literal (const char (&s)[size])              { return { s, size - 1 }; }

    /** Text bytes, a zero byte, and the tree in JUCE's binary form. */
    inline juce::MemoryBlock blob (const std::string& textBytes, const juce::ValueTree& t)
    {
        juce::MemoryOutputStream out;
        out.write (textBytes.data(), textBytes.size());
        out.writeByte (0);
        t.writeToStream (out);
        return out.getMemoryBlock();
    }

    struct Parsed
    {
        std::string textBytes;
        juce::ValueTree tree;
        size_t treeBytes = 0;   // what the tree's reader consumed
        bool hasTerminator = false;
    };

    inline Parsed parse (const juce::MemoryBlock& data)
    {
        Parsed result;
        const auto* chars = static_cast<const char*> (data.getData());
        const auto* zero = static_cast<const char*> (std::memchr (chars, 0, data.getSize()));
        result.hasTerminator = zero != nullptr;
        result.textBytes.assign (chars, zero != nullptr ? (size_t) (zero - chars) : data.getSize());

        if (zero != nullptr)
        {
            const auto offset = result.textBytes.size() + 1;
            juce::MemoryInputStream in (chars + offset, data.getSize() - offset, false);
            result.tree = juce::ValueTree::readFromStream (in);
            result.treeBytes = (size_t) in.getPosition();
        }
        return result;
    }

    /** The parameter values a saved tree holds, by ID (the later of duplicate IDs wins). */
    inline Values values (const juce::ValueTree& t)
    {
        Values result;
        for (const auto& child : t)
            if (child.hasProperty ("id") && child.hasProperty ("value"))
                result[child["id"].toString().toStdString()] = static_cast<double> (child["value"]);
        return result;
    }

    inline constexpr char trailerMagic[] = "JUCEPrivateData";
    inline constexpr size_t magicSize = sizeof (trailerMagic) - 1;

    /** Blobs whose tree claims far more than it holds, or whose text is not UTF-8, each with the text
        that a restore of it must leave: they must restore quickly into a well-formed save. */
    inline std::vector<std::pair<juce::MemoryBlock, std::string>> hostileBlobs()
    {
        return { { literal ("x\0P\0\x04\xff\xff\xff\x7f"), "x" },          // 2^31 - 1 properties
                 { literal ("x\0P\0\x00\x04\xff\xff\xff\x7f"), "x" },     // 2^31 - 1 children
                 { literal ("C\xc0X\x91V\0P\0\x00\x00"), "C\xef\xbf\xbdX\xef\xbf\xbdV" } };  // broken UTF-8
    }

    /** A blob followed by the trailer JUCE's VST3 client appends to a component state, around the
        given private data: 8 zero bytes, the private data, its size and "JUCEPrivateData". */
    inline juce::MemoryBlock withPrivateData (const juce::MemoryBlock& blob, const juce::MemoryBlock& privateData)
    {
        juce::MemoryOutputStream out;
        out.write (blob.getData(), blob.getSize());
        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getSize());
        out.writeInt64 ((juce::int64) privateData.getSize());
        out.write (trailerMagic, magicSize);
        return out.getMemoryBlock();
    }

    /** A blob followed by the client's trailer as the client writes it: its "JUCEPrivateData" tree
        holds the bypass switch. */
    inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& blob, bool bypass)
    {
        juce::ValueTree privateData (trailerMagic);
        privateData.setProperty ("Bypass", bypass, nullptr);
        juce::MemoryOutputStream treeBytes;
        privateData.writeToStream (treeBytes);
        return withPrivateData (blob, treeBytes.getMemoryBlock());
    }

    /** A component state taken apart: the plug-in's blob and the client's trailer, as above. */
    struct ComponentState
    {
        explicit ComponentState (const juce::MemoryBlock& state)
        {
            const auto* data = static_cast<const char*> (state.getData());
            const auto size = state.getSize();
            if (size < magicSize + 16 || std::memcmp (data + size - magicSize, trailerMagic, magicSize) != 0)
                return;

            const auto treeSize = (size_t) juce::ByteOrder::littleEndianInt64 (data + size - magicSize - 8);
            if (treeSize + magicSize + 16 > size)
                return;

            const auto treeStart = size - magicSize - 8 - treeSize;
            trailer = juce::ValueTree::readFromData (data + treeStart, treeSize);
            zeroPadding = juce::ByteOrder::littleEndianInt64 (data + treeStart - 8) == 0;
            blob = juce::MemoryBlock (data, treeStart - 8);
        }

        juce::MemoryBlock blob;
        juce::ValueTree trailer;
        bool zeroPadding = false;
    };
}
