#pragma once
// Fixtures for scroll view tests: a 200×200 scroll view over 1000×1000
// content in a window on the virtual clock, a finger that waits by moving
// that clock, and a delegate that logs what it hears.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Core/Clock.h"
#include "Testing/Harness.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace scrolltest {

using Strings = std::vector<std::string>;

inline std::string fmt(CGPoint p) {
    std::ostringstream os;
    os << "(" << p.x << "," << p.y << ")";
    return os.str();
}

inline double nowSeconds() {
    return static_cast<double>(platform::clock().monotonicNs()) / 1e9;
}

// Logs each callback by name; didScroll also records the offset and time.
class RecordingDelegate : public NSObject, public UIScrollViewDelegate {
    PF_CLASS(RecordingDelegate, NSObject)
  public:
    Strings log;
    std::vector<CGPoint> scrolledTo;
    std::vector<double> scrollTimes;
    std::optional<CGPoint> velocity;
    std::optional<CGPoint> proposedTarget;
    // Lets a test move the target on WillEndDragging.
    std::function<void(CGPoint&)> retarget;

    void scrollViewDidScroll(UIScrollView& s) override {
        log.push_back("didScroll");
        scrolledTo.push_back(s.contentOffset());
        scrollTimes.push_back(nowSeconds());
    }
    void scrollViewWillBeginDragging(UIScrollView& s) override {
        log.push_back(std::string("willBeginDragging") + (s.isDragging() ? " dragging" : ""));
    }
    void scrollViewWillEndDragging(UIScrollView&, CGPoint v, CGPoint& target) override {
        log.push_back("willEndDragging");
        velocity = v;
        proposedTarget = target;
        if (retarget) retarget(target);
    }
    void scrollViewDidEndDragging(UIScrollView& s, bool willDecelerate) override {
        log.push_back(std::string("didEndDragging(") + (willDecelerate ? "decelerate" : "stop") +
                      ")" + (s.isDragging() ? " dragging" : ""));
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override {
        log.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(UIScrollView& s) override {
        log.push_back(std::string("didEndDecelerating") +
                      (s.isDecelerating() ? " decelerating" : ""));
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        log.push_back("didEndScrollingAnimation");
    }
    // Answers viewForZooming only once a test sets one.
    std::optional<Ref<UIView>> zoomView;
    std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView&) override {
        return zoomView;
    }
    void scrollViewDidZoom(UIScrollView& s) override {
        std::ostringstream os;
        os << "didZoom(" << s.zoomScale() << ")";
        log.push_back(os.str());
    }
    void scrollViewWillBeginZooming(UIScrollView&, const Ref<UIView>& view) override {
        log.push_back("willBeginZooming " + (view ? view->accessibilityIdentifier() : "nil"));
    }
    void scrollViewDidEndZooming(UIScrollView&, const Ref<UIView>& view, CGFloat scale) override {
        std::ostringstream os;
        os << "didEndZooming " << (view ? view->accessibilityIdentifier() : "nil") << " " << scale;
        log.push_back(os.str());
    }

    // The log with each run of didScroll folded into one entry.
    Strings folded() const {
        Strings out;
        for (const auto& e : log)
            if (out.empty() || e != "didScroll" || out.back() != "didScroll") out.push_back(e);
        return out;
    }
    void clear() {
        log.clear();
        scrolledTo.clear();
        scrollTimes.clear();
        velocity.reset();
        proposedTarget.reset();
    }
};

class ScrollTest : public ::testing::Test {
  protected:
    ScrollTest() {
        window->initWithFrame(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        scroll->initWithFrame(CGRectMake(0, 0, 200, 200));
        scroll->setContentSize(CGSizeMake(1000, 1000));
        scroll->setDelegate(delegate);
        window->addSubview(scroll);
    }

    // A finger dragging from `from` by `(dx, dy)` per step, one step every
    // 20 ms: 50 steps per second, so a step of 20 points is 1000 pt/s.
    // `hold` keeps the finger still that long before it lifts.
    void drag(CGPoint from, CGFloat dx, CGFloat dy, int steps, double hold = 0) {
        finger.touchDown(from);
        CGPoint p = from;
        for (int i = 0; i < steps; ++i) {
            platform::testing::advance(kStep);
            p = CGPointMake(p.x + dx, p.y + dy);
            finger.touchMove(p);
        }
        if (hold > 0) platform::testing::advance(hold);
        finger.touchUp(p);
    }
    // Lets any deceleration or animation run out.
    static void settle() { platform::testing::advance(1.0); }

    static constexpr double kStep = 0.02;

    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UIScrollView> scroll = alloc<UIScrollView>();
    Ref<RecordingDelegate> delegate = alloc<RecordingDelegate>();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

}  // namespace scrolltest
