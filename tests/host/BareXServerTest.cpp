// The plug-in's window on an X server where no window manager runs, in a host that keeps Xlib's
// default error handler: that handler ends the process on the first X error, so any request the
// window makes with an atom the server does not know ends the host. CTest runs this on an X server
// of its own (tests/CMakeLists.txt), not on the test display, which has a window manager.

#include "LoadedPlugin.h"
#include "OpenWindow.h"

#include <X11/Xatom.h>

using namespace parchwillow::host;

namespace
{
    /** Whether a window manager runs on the display: one owns the WM_S0 selection (ICCCM) or has
        set the root window's _NET_SUPPORTING_WM_CHECK (EWMH). */
    bool aWindowManagerRuns()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto selection = XInternAtom (display, "WM_S0", True);
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        bool runs = selection != None && XGetSelectionOwner (display, selection) != None;

        if (check != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                    &type, &format, &count, &after, &data) == Success && data != nullptr)
            {
                runs = runs || count > 0;
                XFree (data);
            }
        }

        XCloseDisplay (display);
        return runs;
    }
}

TEST (BareXServer, TheWindowOfEachFormatOpensAndPaintsUnderXlibsDefaultErrorHandler)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
    ASSERT_FALSE (aWindowManagerRuns()) << "this test needs an X server without a window manager";

    // The test executable's main installs a tolerant handler, as real hosts install their own; this
    // host keeps Xlib's own, which exits on an error.
    XSetErrorHandler (nullptr);

    for (const auto* bundle : { PARCHWILLOW_VST3_BUNDLE, PARCHWILLOW_LV2_BUNDLE })
    {
        SCOPED_TRACE (bundle);
        juce::String error;
        auto plugin = loadBundle (juce::File (bundle), error);
        ASSERT_NE (plugin, nullptr) << error;

        {
            OpenWindow window (*plugin);
            ASSERT_NE (window.editor, nullptr);
            EXPECT_TRUE (window.isViewable());

            const auto shot = window.grab();
            EXPECT_EQ (shot.getWidth(), 500);
            EXPECT_EQ (shot.getHeight(), 400);
            // The notes box is painted in its background colour (33 33 33, or 32 32 32 once the
            // picker's first change has been applied).
            EXPECT_LE (shot.getPixelAt (250, 200).getRed(), 0x33);
            EXPECT_GE (shot.getPixelAt (250, 200).getRed(), 0x32);
        }

        plugin->releaseResources();
        runMessageLoop (100);
    }
}
