#pragma once

#include "MessageLoop.h"
#include "PluginHost.h"
#include "RunWhile.h"

#include <iostream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parchwillow::host
{
    /** Runs a command (xdotool) while `loopFor` keeps the window's events flowing. */
    inline int runWhile (const juce::StringArray& command, const std::function<void (int milliseconds)>& loopFor)
    {
        std::vector<std::string> arguments;
        for (const auto& argument : command)
            arguments.push_back (argument.toStdString());

        return runWhile (std::move (arguments), loopFor);
    }

    /** Runs a command (xdotool) while the message loop keeps running. */
    inline int runWhileLooping (const juce::StringArray& command)
    {
        return runWhile (command, [] (int milliseconds) { runMessageLoop (milliseconds); });
    }

    /** The plug-in's editor opened in a real top-level X window, as a host opens it. */
    struct OpenWindow
    {
        explicit OpenWindow (juce::AudioPluginInstance& plugin)
            : editor (plugin.createEditorIfNeeded())
        {
            if (editor == nullptr)
                return;

            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            runMessageLoop (1500);

            // On a busy machine the plug-in's own X windows inside this one can be mapped later still;
            // input sent before then goes to whatever window is under the pointer instead.
            runMessageLoopUntil ([this] { return isViewable(); });
        }

        ~OpenWindow()
        {
            editor.reset();
            runMessageLoop (200);
        }

        juce::String windowId() const { return juce::String ((juce::pointer_sized_uint) editor->getWindowHandle()); }

        /** Clicks at a point of the window, with the keyboard focus following the click. */
        bool click (int x, int y) const
        {
            return runWhileLooping ({ "xdotool", "mousemove", "--window", windowId(), juce::String (x), juce::String (y),
                                      "click", "1" }) == 0
                && runMessageLoopUntil ([] { return pointerIsFree(); });
        }

        /** Clicks at a point of the window until the X keyboard focus is on the window under the pointer,
            so that keys typed next reach it. JUCE's LV2 hosting embeds the plug-in's window in a window
            of its own that is itself embedded; on a busy machine the focus handed down that chain after
            a click can stop at the middle window (a race between the window manager's focus and the
            embedding's), where keys reach nothing. A user would click again, and so does this. */
        bool clickToFocus (int x, int y) const
        {
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                if (click (x, y) && runMessageLoopUntil ([] { return focusIsUnderPointer(); }, 3000))
                    return true;

                std::cerr << "the keyboard focus stopped short of the window under the pointer; clicking again\n";
            }

            return false;
        }

        /** Whether the X keyboard focus is on the innermost window under the pointer. */
        static bool focusIsUnderPointer()
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return false;

            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus (display, &focus, &revert);

            ::Window window = DefaultRootWindow (display), root = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            while (XQueryPointer (display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) && child != 0)
                window = child;

            XCloseDisplay (display);
            return focus == window;
        }

        /** Whether no client holds the pointer. A window manager that focuses windows on a click holds the
            pointer until it has passed the click on (for a moment or, with some windows, a second), and
            keys typed meanwhile would overtake the click. */
        static bool pointerIsFree()
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return false;

            const auto grabbed = XGrabPointer (display, DefaultRootWindow (display), False, 0, GrabModeAsync, GrabModeAsync,
                                               None, None, CurrentTime);
            if (grabbed == GrabSuccess)
                XUngrabPointer (display, CurrentTime);

            XCloseDisplay (display);
            return grabbed == GrabSuccess;
        }

        bool type (const juce::String& text) const
        {
            return runWhileLooping ({ "xdotool", "type", "--delay", "20", text }) == 0;
        }

        bool key (const juce::String& keys) const
        {
            return runWhileLooping ({ "xdotool", "key", keys }) == 0;
        }

        /** Whether the X server shows the window and every window inside it. */
        bool isViewable() const
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return false;

            const std::function<bool (::Window)> viewable = [&] (::Window window)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                    return false;

                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                    return false;

                bool all = true;
                for (unsigned int i = 0; i < count && all; ++i)
                    all = viewable (children[i]);

                if (children != nullptr)
                    XFree (children);

                return all;
            };

            const auto result = viewable ((::Window) (juce::pointer_sized_uint) editor->getWindowHandle());
            XCloseDisplay (display);
            return result;
        }

        /** What the X server shows of the window, read back from the screen. */
        juce::Image grab() const
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return {};

            const auto window = (::Window) (juce::pointer_sized_uint) editor->getWindowHandle();
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);

            juce::Image image;
            if (auto* x = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                     AllPlanes, ZPixmap))
            {
                image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, true);
                for (int py = 0; py < attributes.height; ++py)
                    for (int px = 0; px < attributes.width; ++px)
                        image.setPixelAt (px, py, juce::Colour ((juce::uint32) (XGetPixel (x, px, py) | 0xff000000)));
                XDestroyImage (x);
            }

            XCloseDisplay (display);
            return image;
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}
