#include "ScreenPixels.h"

// Xlib's macros (None, Bool, Success) clash with names in JUCE and GoogleTest: only this file sees them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parchwillow::test
{
    std::vector<juce::uint32> screenPixels (unsigned long window, juce::Rectangle<int> area)
    {
        std::vector<juce::uint32> pixels;
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return pixels;

        // Reading a window that is not on the screen (yet) is an error, which would end the process.
        XWindowAttributes attributes {};
        const auto viewable = XGetWindowAttributes (display, (::Window) window, &attributes) != 0
                           && attributes.map_state == IsViewable;

        if (auto* image = ! viewable ? nullptr : XGetImage (display, (::Window) window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                     (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels.push_back ((juce::uint32) XGetPixel (image, x, y));
            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return pixels;
    }
}
