#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads the parts of a saved state defensively. Saved state comes from project files, presets and
    undo histories that may be damaged, so both readers accept any bytes, finish in time proportional
    to the bytes they are given, and never allocate more than those bytes can describe.
*/
namespace StateReader
{
    /** Text from UTF-8 bytes, with each invalid sequence (stray or missing continuation bytes, overlong
        forms, surrogates, code points above U+10FFFF) replaced by U+FFFD. Valid UTF-8 is kept byte
        for byte. */
    juce::String textFromUtf8 (const char* bytes, size_t numBytes);

    /** A tree in JUCE's binary tree form, read as juce::ValueTree::readFromStream reads it, except that
        a count that the remaining bytes cannot hold reads as zero, reading stops where the data
        ends, nesting deeper than maxTreeDepth ends the tree there, and a property whose value is a
        double that is not a number is left out. Invalid if the data holds no tree. */
    juce::ValueTree treeFromBinary (const void* data, size_t numBytes);

    inline constexpr int maxTreeDepth = 256;
}
