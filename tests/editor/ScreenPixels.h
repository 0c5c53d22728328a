#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace parchwillow::test
{
    /** What the X server shows of an area of a window, read through a connection of its own (so
        that nothing this process has not yet sent reaches it): one pixel value a point, row by row;
        empty if it cannot be read. */
    std::vector<juce::uint32> screenPixels (unsigned long window, juce::Rectangle<int> area);
}
