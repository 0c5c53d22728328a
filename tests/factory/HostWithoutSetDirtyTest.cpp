// The plug-in's window in a VST3 host whose component handler is the first version of the interface
// only, without IComponentHandler2 and so without setDirty (as Qtractor 1.5's): such a host marks its
// project modified only for parameter edits, so each edit in the window must reach it as one. The host
// here is the SDK's interfaces and Xlib, nothing of JUCE: the view embedded in a plain X window and
// driven by the host's own run loop, the keys typed into it by xdotool.

#include "ConnectedPlugin.h"

#include "pluginterfaces/gui/iplugview.h"
#include "RunWhile.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <poll.h>

// After the SDK's headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

namespace Steinberg
{
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (Linux::IRunLoop)
}

using namespace Steinberg;
using namespace parchwillow::test;

namespace
{
    using Clock = std::chrono::steady_clock;

    /** What the plug-in asked of the host, in order. */
    struct HostCall
    {
        enum Kind { begin, perform, end, restart } kind;
        Vst::ParamID id = 0;
        double value = 0.0;   // the performed value, or restart's flags
    };

    /** A component handler of the interface's first version: nothing else answers its queries. */
    struct FirstVersionHandler final : Vst::IComponentHandler
    {
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
            {
                *obj = this;
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API beginEdit (Vst::ParamID id) override { calls.push_back ({ HostCall::begin, id }); return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
        {
            calls.push_back ({ HostCall::perform, id, value });
            return kResultOk;
        }
        tresult PLUGIN_API endEdit (Vst::ParamID id) override { calls.push_back ({ HostCall::end, id }); return kResultOk; }
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            calls.push_back ({ HostCall::restart, 0, (double) flags });
            return kResultOk;
        }

        std::vector<HostCall> calls;
    };

    /** The view's frame, and the host's run loop that it offers the view: file descriptors polled,
        timers fired, on the test's own thread. */
    struct FrameWithRunLoop final : IPlugFrame, Linux::IRunLoop
    {
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
                *obj = static_cast<IPlugFrame*> (this);
            else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
                *obj = static_cast<Linux::IRunLoop*> (this);
            else
            {
                *obj = nullptr;
                return kNoInterface;
            }
            return kResultOk;
        }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override { return view->onSize (newSize); }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            handlers.push_back ({ handler, fd });
            return kResultOk;
        }
        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const Handler& h) { return h.handler == handler; }), handlers.end());
            return kResultOk;
        }
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
        {
            const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (milliseconds, 1));
            timers.push_back ({ handler, interval, Clock::now() + interval });
            return kResultOk;
        }
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; }), timers.end());
            return kResultOk;
        }

        /** One pass of the loop: what is readable handled, what is due fired, waiting at most 5 ms. */
        void runOnce()
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.fd, POLLIN, 0 });
            poll (fds.data(), fds.size(), 5);

            // A handler may unregister itself or others while it runs: each is looked up again.
            for (const auto& fd : fds)
                if ((fd.revents & POLLIN) != 0)
                    for (size_t i = 0; i < handlers.size(); ++i)
                        if (handlers[i].fd == fd.fd)
                            handlers[i].handler->onFDIsSet (fd.fd);

            const auto now = Clock::now();
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].due <= now)
                {
                    timers[i].due = now + timers[i].interval;
                    timers[i].handler->onTimer();
                }
        }

        void runFor (std::chrono::milliseconds duration)
        {
            const auto end = Clock::now() + duration;
            while (Clock::now() < end)
                runOnce();
        }

        bool runUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout)
        {
            const auto end = Clock::now() + timeout;
            while (! done())
            {
                if (Clock::now() > end)
                    return false;
                runOnce();
            }
            return true;
        }

        /** Runs a command (xdotool) to its end while the loop goes on. */
        int runWhile (std::vector<std::string> command)
        {
            return parchwillow::host::runWhile (std::move (command),
                                                [this] (int milliseconds) { runFor (std::chrono::milliseconds (milliseconds)); });
        }

        struct Handler { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };
        struct Timer { Linux::ITimerHandler* handler; std::chrono::milliseconds interval; Clock::time_point due; };
        std::vector<Handler> handlers;
        std::vector<Timer> timers;
    };

    class HostWithoutSetDirty : public ConnectedPlugin
    {
    protected:
        void SetUp() override
        {
            ConnectedPlugin::SetUp();
            if (HasFatalFailure())
                return;
            ASSERT_EQ (controller->setComponentHandler (&handler), kResultOk);

            display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr) << "no X display";
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 500, 400, 0, 0, 0);
            XStoreName (display, parent, "Plain VST3 host");
            XMapWindow (display, parent);
            XSync (display, False);
        }

        void TearDown() override
        {
            if (view != nullptr)
            {
                view->removed();
                view->setFrame (nullptr);
                view->release();
            }
            if (controller != nullptr)
                controller->setComponentHandler (nullptr);
            ConnectedPlugin::TearDown();
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        void openView()
        {
            view = controller->createView (Vst::ViewType::kEditor);
            ASSERT_NE (view, nullptr);
            ASSERT_EQ (view->setFrame (&frame), kResultOk);
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
            frame.runFor (std::chrono::milliseconds (500));
        }

        /** Restores notes as a host restores a saved project: the component's state, then the
            controller's from it. */
        void restoreNotes (const std::string& notes)
        {
            std::string state = notes + '\0';
            IPtr<MemoryStream> stream = owned (new MemoryStream (state.data(), (TSize) state.size()));
            ASSERT_EQ (component->setState (stream), kResultOk);
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            ASSERT_EQ (controller->setComponentState (stream), kResultOk);
        }

        /** The notes in the component's state: its text runs to the first zero byte. */
        std::string savedNotes()
        {
            const auto state = savedState();
            return state.substr (0, state.find ('\0'));
        }

        int xdotool (std::vector<std::string> arguments)
        {
            arguments.insert (arguments.begin(), "xdotool");
            return frame.runWhile (std::move (arguments));
        }

        /** Every parameter's normalised value, as the controller holds it. */
        std::vector<double> parameterValues()
        {
            std::vector<double> values;
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                values.push_back (controller->getParamNormalized (info.id));
            }
            return values;
        }

        bool isTouchable (Vst::ParamID id)
        {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
                    return (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                        && (info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsBypass
                                          | Vst::ParameterInfo::kIsProgramChange)) == 0;
            }
            return false;
        }

        FirstVersionHandler handler;
        FrameWithRunLoop frame;
        Display* display = nullptr;
        ::Window parent = 0;
        IPlugView* view = nullptr;
    };

    std::string describe (const std::vector<HostCall>& calls)
    {
        static const char* const names[] { "beginEdit", "performEdit", "endEdit", "restartComponent" };
        std::string text;
        for (const auto& call : calls)
            text += std::string (text.empty() ? "" : ", ") + names[call.kind] + " (" + std::to_string (call.kind == HostCall::restart ? (int) call.value : (int) call.id)
                  + (call.kind == HostCall::perform ? ", " + std::to_string (call.value) : std::string()) + ")";
        return text.empty() ? "no calls" : text;
    }

    /** An edit, as a host without setDirty must see it: a gesture that keeps the value on one parameter
        and then on another (a host may merge an edit of the parameter it changed last into that earlier
        edit, so that one parameter alone would mark nothing after the first edit). */
    testing::AssertionResult isWholeEdits (const std::vector<HostCall>& calls, const std::function<bool (Vst::ParamID)>& touchable,
                                           const std::function<double (Vst::ParamID)>& valueOf)
    {
        if (calls.empty() || calls.size() % 6 != 0)
            return testing::AssertionFailure() << calls.size() << " calls, not whole edits of six";

        for (size_t at = 0; at < calls.size(); at += 6)
        {
            const auto first = calls[at].id, second = calls[at + 3].id;
            const HostCall::Kind kinds[] { HostCall::begin, HostCall::perform, HostCall::end };

            for (size_t i = 0; i < 6; ++i)
            {
                const auto& call = calls[at + i];
                if (call.kind != kinds[i % 3] || call.id != (i < 3 ? first : second))
                    return testing::AssertionFailure() << "call " << at + i << " is not a gesture's step on one parameter";
                if (call.kind == HostCall::perform && call.value != valueOf (call.id))
                    return testing::AssertionFailure() << "call " << at + i << " performs " << call.value
                                                       << " on parameter " << call.id << ", which holds " << valueOf (call.id);
            }

            if (first == second || ! touchable (first) || ! touchable (second))
                return testing::AssertionFailure() << "edit " << at / 6 << " touches parameters " << first << " and " << second
                                                   << ": not two automatable ones that are neither bypass nor program";
        }
        return testing::AssertionSuccess();
    }
}

TEST_F (HostWithoutSetDirty, EachEditIsAGestureOnTwoParametersThatKeepsTheirValuesAndARestoreIsNone)
{
    openView();
    ASSERT_FALSE (HasFatalFailure());

    // Opening a project: a restore is no edit, and must not mark the project modified (the host may
    // be told that the parameters' values changed).
    handler.calls.clear();
    restoreNotes ("from the project");
    frame.runFor (std::chrono::milliseconds (300));
    ASSERT_EQ (savedNotes(), "from the project");
    EXPECT_TRUE (std::all_of (handler.calls.begin(), handler.calls.end(),
                              [] (const HostCall& c) { return c.kind == HostCall::restart && c.value != 0.0; }))
        << describe (handler.calls) << " after a restore";
    handler.calls.clear();
    const auto valuesBefore = parameterValues();

    // Typing: each pass of the host's loop that held keys is one edit.
    const auto window = std::to_string (parent);
    ASSERT_EQ (xdotool ({ "mousemove", "--window", window, "250", "150", "click", "1" }), 0);
    ASSERT_EQ (xdotool ({ "key", "ctrl+End", "type", "--delay", "40", " typed" }), 0);
    ASSERT_TRUE (frame.runUntil ([&] { return savedNotes() == "from the project typed"; }, std::chrono::seconds (5)))
        << "the notes hold \"" << savedNotes() << "\"";
    frame.runFor (std::chrono::milliseconds (200));

    EXPECT_TRUE (isWholeEdits (handler.calls, [&] (Vst::ParamID id) { return isTouchable (id); },
                               [&] (Vst::ParamID id) { return controller->getParamNormalized (id); }));
    EXPECT_EQ (parameterValues(), valuesBefore) << "an edit of the notes changed a parameter";

    // Asking the host to restart nothing would be no use; Qtractor reloads the whole state for it.
    EXPECT_EQ (std::count_if (handler.calls.begin(), handler.calls.end(),
                              [] (const HostCall& c) { return c.kind == HostCall::restart && c.value == 0.0; }), 0);
}
