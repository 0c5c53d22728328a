#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads the parts of a saved state defensively. Saved state comes from project files, presets and
    undo histories that may be damaged, so both readers accept any bytes, finish in time proportional
    to the bytes they are given, and never allocate more than those bytes can describe.
*/
namespace StateReader
{
    /** The text at the start of a saved state, and the number of bytes it was read from. */
    struct Text
    {
        juce::String text;
        size_t numBytes = 0;
    };

    /** Text from the UTF-8 bytes before the first zero byte, or from all of them if none is zero, with
        each invalid sequence (stray or missing continuation bytes, overlong forms, surrogates, code
        points above U+10FFFF) replaced by U+FFFD. Valid UTF-8 is kept byte for byte. */
    Text textBeforeZero (const char* bytes, size_t numBytes);

    /** A tree in JUCE's binary tree form, read as juce::ValueTree::readFromStream reads it, except that
        a count that the remaining bytes cannot hold reads as zero, reading stops where the data
        ends, nesting deeper than maxTreeDepth ends the tree there, and a property whose value is a
        double that is not a number is left out. Invalid if the data holds no tree, or if the tree
        has more than maxTreeNodes nodes, maxTreeProperties properties or maxNodeProperties on one
        node, or a type or property name longer than maxNameBytes. */
    juce::ValueTree treeFromBinary (const void* data, size_t numBytes);

    /** Whether a tree read by treeFromBinary stays within its limits once a parameter state has
        added what it adds before the tree is saved again: for each of these parameter IDs that no
        child's "id" names, a child with an "id" and a "value", and a "value" where the child lacks
        one. A tree that would pass a limit only then must be refused when read, or a save would
        not read back as it was written. */
    bool staysWithinLimitsWithParameters (const juce::ValueTree& tree, const juce::StringArray& parameterIds);

    inline constexpr int maxTreeDepth = 256;

    // Every type and property name becomes a juce::Identifier, a sorted insert into JUCE's global
    // string pool, and each property set scans the node's others: many distinct names cost time that
    // grows with their square. These limits keep that cost small, and stand far above the tree the
    // plug-in saves (eight nodes, two properties on each, names of a few bytes) or any later
    // version of it is likely to.
    inline constexpr int maxTreeNodes = 1024;
    inline constexpr int maxTreeProperties = 4096;
    inline constexpr int maxNodeProperties = 256;
    inline constexpr size_t maxNameBytes = 256;
}
