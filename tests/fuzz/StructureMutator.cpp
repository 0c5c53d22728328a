// The state fuzzer's structure-aware half. Half of the time an input is read as a saved state (the
// text, a zero, the parameter tree) and the tree is changed the way damaged or foreign project data
// differs from ours: "id"s duplicated, missing or unknown, values of the wrong type, counts far beyond
// the data, deep nesting, broken text. The other half is libFuzzer's own byte mutation.
// PARCHWILLOW_FUZZ_MODE=bytes turns the structure-aware half off.

#include "StateReader.h"

#include <cstdlib>
#include <cstring>
#include <random>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

namespace
{
    const juce::Identifier idProperty ("id"), valueProperty ("value");

    const char* const knownIds[] { "text_r", "text_g", "text_b", "bg_r", "bg_g", "bg_b", "font_size" };

    juce::var randomValue (std::mt19937& rng)
    {
        switch (rng() % 9)
        {
            case 0:  return (int) rng();
            case 1:  return (juce::int64) ((juce::uint64) rng() << 32 | rng());
            case 2:  return std::ldexp ((double) (int) rng(), (int) (rng() % 200) - 100);
            case 3:  return std::numeric_limits<double>::infinity();
            case 4:  return juce::String ("0.5");
            case 5:  return (bool) (rng() & 1);
            case 6:  return juce::var (juce::Array<juce::var> { 1, "two", 3.0 });
            case 7:  return juce::var (juce::MemoryBlock ("\x00\x01\x02", 3));
            default: return {};
        }
    }

    juce::ValueTree randomChild (juce::ValueTree tree, std::mt19937& rng)
    {
        return tree.getNumChildren() > 0 ? tree.getChild ((int) (rng() % (unsigned) tree.getNumChildren())) : juce::ValueTree();
    }

    /** One change to a parameter tree; returns false when it did not apply. */
    bool mutateTree (juce::ValueTree& tree, std::mt19937& rng)
    {
        auto child = randomChild (tree, rng);

        switch (rng() % 9)
        {
            case 0:   // a second parameter with the same "id"
                if (! child.isValid()) return false;
                tree.addChild (child.createCopy(), (int) (rng() % (unsigned) (tree.getNumChildren() + 1)), nullptr);
                return true;
            case 1:   // a parameter missing
                if (! child.isValid()) return false;
                tree.removeChild (child, nullptr);
                return true;
            case 2:   // an unknown or another parameter's "id"
                if (! child.isValid()) return false;
                child.setProperty (idProperty, rng() & 1 ? juce::var (knownIds[rng() % 7]) : juce::var ("unknown_" + juce::String ((int) (rng() % 100))), nullptr);
                return true;
            case 3:   // a value of another type or out of range
                if (! child.isValid()) return false;
                child.setProperty (rng() % 4 == 0 ? idProperty : valueProperty, randomValue (rng), nullptr);
                return true;
            case 4:   // a parameter with no "id" at all, or no value
                if (! child.isValid()) return false;
                child.removeProperty (rng() & 1 ? idProperty : valueProperty, nullptr);
                return true;
            case 5:   // a new parameter node, of the right or a wrong type
            {
                juce::ValueTree extra (rng() & 1 ? "PARAM" : "NOTE");
                extra.setProperty (idProperty, knownIds[rng() % 7], nullptr);
                extra.setProperty (valueProperty, randomValue (rng), nullptr);
                tree.appendChild (extra, nullptr);
                return true;
            }
            case 6:   // the whole tree nested deep inside others
            {
                auto nested = tree;
                for (int depth = (int) (rng() % 400); --depth >= 0;)
                {
                    juce::ValueTree parent ("Parameters");
                    parent.appendChild (nested, nullptr);
                    nested = parent;
                }
                tree = nested;
                return true;
            }
            case 7:   // a root of another type
                tree = tree.createCopy();
                {
                    juce::ValueTree renamed (rng() & 1 ? "Other" : "");
                    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
                    tree = renamed;
                }
                return true;
            default:  // many properties on one node
                if (! child.isValid()) return false;
                for (int i = (int) (rng() % 64); --i >= 0;)
                    child.setProperty ("p" + juce::String (i), randomValue (rng), nullptr);
                return true;
        }
    }

    /** A node whose property or child count claims far more than the data holds. */
    void writeNodeClaimingHugeCount (juce::MemoryOutputStream& out, std::mt19937& rng)
    {
        out.writeString (rng() & 1 ? "PARAM" : "Parameters");
        const auto huge = (int) (0x7fffffff - (rng() % 16));
        if (rng() & 1)
        {
            out.writeCompressedInt (huge);   // properties
        }
        else
        {
            out.writeCompressedInt (0);
            out.writeCompressedInt (huge);   // children
        }
    }

    /** The tree as writeToStream writes it, with one more child that claims a huge count. */
    void writeTreeWithHugeChild (juce::MemoryOutputStream& out, const juce::ValueTree& tree, std::mt19937& rng)
    {
        out.writeString (tree.getType().toString());
        out.writeCompressedInt (tree.getNumProperties());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            out.writeString (name.toString());
            tree[name].writeToStream (out);
        }
        out.writeCompressedInt (tree.getNumChildren() + 1);
        for (const auto& child : tree)
            child.writeToStream (out);
        writeNodeClaimingHugeCount (out, rng);
    }

    size_t structureMutate (uint8_t* data, size_t size, size_t maxSize, std::mt19937& rng)
    {
        const auto* bytes = reinterpret_cast<const char*> (data);
        const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size));
        if (zero == nullptr)
            return 0;

        juce::MemoryBlock text (bytes, (size_t) (zero - bytes));
        auto tree = StateReader::treeFromBinary (zero + 1, size - text.getSize() - 1);
        if (! tree.isValid())
            return 0;

        juce::MemoryOutputStream out;

        switch (rng() % 6)
        {
            case 0:   // broken UTF-8 in the text
            {
                const juce::MemoryBlock broken[] { { "\xc0\xaf", 2 }, { "\xed\xa0\x80", 3 }, { "\xf4\x90\x80\x80", 4 },
                                                   { "\xe2\x82", 2 }, { "\xff", 1 }, { "\x80", 1 } };
                const auto& pick = broken[rng() % 6];
                text.insert (pick.getData(), pick.getSize(), text.getSize() > 0 ? rng() % text.getSize() : 0);
                break;
            }
            case 1:   // a huge count where the tree or one of its children starts
                out << text;
                out.writeByte (0);
                if (rng() & 1)
                    writeNodeClaimingHugeCount (out, rng);
                else
                    writeTreeWithHugeChild (out, tree, rng);
                break;
            default:
                for (int changes = 1 + (int) (rng() % 3); --changes >= 0;)
                    mutateTree (tree, rng);
                break;
        }

        if (out.getDataSize() == 0)
        {
            out << text;
            out.writeByte (0);
            tree.writeToStream (out);
        }

        if (out.getDataSize() > maxSize)
            return 0;

        std::memcpy (data, out.getData(), out.getDataSize());
        return out.getDataSize();
    }
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    static const bool bytesOnly = [] { auto* mode = std::getenv ("PARCHWILLOW_FUZZ_MODE"); return mode != nullptr && std::strcmp (mode, "bytes") == 0; }();

    std::mt19937 rng (seed);

    if (! bytesOnly && (rng() & 1))
        if (const auto mutated = structureMutate (data, size, maxSize, rng); mutated > 0)
            return mutated;

    return LLVMFuzzerMutate (data, size, maxSize);
}
