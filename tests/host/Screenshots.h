#pragma once

#include <juce_graphics/juce_graphics.h>

namespace parchwillow::test
{
    /** Keeps an image of the window as a PNG beside the test results, for a person to look at. */
    inline void keepScreenshot (const juce::Image& image, const juce::String& name)
    {
        auto folder = juce::File (PARCHWILLOW_TEST_OUTPUT).getChildFile ("screenshots");
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
