#pragma once
// Fixture of the small-control tests: a window on the virtual clock, a
// finger that waits by advancing it, a log of the control events a control
// sends, and pictures of views read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIWindow.h"
#include "platform/Render/RenderTestSupport.h"

namespace controlstest {

using namespace rendertest;
using Strings = std::vector<std::string>;

// One pair per event, so the log names each event the control sent.
class EventLog : public NSObject {
    PF_CLASS(EventLog, NSObject)
  public:
    Strings* log = nullptr;
    std::string event;
    void fired(UIControl*) { log->push_back(event); }
};

class ControlsTest : public RenderTest {
  protected:
    ControlsTest() {
        window->initWithFrame(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }

    template <class T>
    Ref<T> addView(CGRect frame, const Ref<UIView>& parent = nullptr) {
        auto v = alloc<T>();
        v->initWithFrame(frame);
        (parent ? parent : Ref<UIView>(window))->addSubview(v);
        return v;
    }

    // Logs "value", "down" and "upIn" as `control` sends them.
    void listen(const Ref<UIControl>& control) {
        const std::pair<UIControlEvents, const char*> events[] = {
            {UIControlEvents::ValueChanged, "value"},
            {UIControlEvents::TouchDown, "down"},
            {UIControlEvents::TouchUpInside, "upIn"},
        };
        for (const auto& [event, name] : events) {
            auto t = alloc<EventLog>();
            t->log = &log;
            t->event = name;
            control->addTarget(t, &EventLog::fired, event);
            targets.push_back(t);
        }
    }

    // The view drawn alone at `scale`; the picture is also left in the test
    // output folder as `png` for a person to look at.
    RenderedSurface picture(const Ref<UIView>& view, const std::string& png, CGFloat scale = 2) {
        RenderOptions o;
        o.scale = scale;
        auto surface = Renderer::renderView(view, o);
        if (surface) cairo_surface_write_to_png(surface.get(), outputPath(png).c_str());
        return surface;
    }
    // The pixel under the point (x, y) of a picture made at `scale`.
    static RGBA at(const RenderedSurface& s, CGFloat x, CGFloat y, CGFloat scale = 2) {
        return pixel(s.get(), int(x * scale), int(y * scale));
    }

    Ref<UIWindow> window = alloc<UIWindow>();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
    Strings log;
    std::vector<Ref<EventLog>> targets;
};

}  // namespace controlstest
