#include "Display/DisplayInput.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Automation/Automation.h"
#include "Automation/ClockPump.h"
#include "Automation/Typing.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace platform::display {
namespace {

// A wheel drag reports as a finger does, once per 60 Hz frame.
constexpr double kWheelFrame = 1.0 / 60;
constexpr int kWheelSteps = 6;

}  // namespace

DisplayInput::DisplayInput(Ref<UIWindow> window, double zoom)
    : window_(std::move(window)), zoom_(zoom >= 0.1 ? zoom : 1) {
    // Pauses inside a wheel drag pass on the real clock: a person's wheel
    // never moves a virtual clock a demo may be running on.
    finger_ = std::make_unique<platform::Automation>(
        window_, [](double seconds) { automation::runFor(seconds, nullptr); });
}

DisplayInput::~DisplayInput() = default;

CGPoint DisplayInput::pointAt(double x, double y) const {
    return CGPointMake(x / zoom_, y / zoom_);
}

void DisplayInput::buttonDown(double x, double y) {
    touching_ = true;
    finger_->touchDown(pointAt(x, y));
}

void DisplayInput::motion(double x, double y) {
    if (touching_) finger_->touchMove(pointAt(x, y));
}

void DisplayInput::buttonUp(double x, double y) {
    if (!touching_) return;
    touching_ = false;
    finger_->touchUp(pointAt(x, y));
}

Ref<UIScrollView> DisplayInput::scrollViewAt(CGPoint point) const {
    if (!window_) return nullptr;
    for (auto view = window_->hitTest(point, nullptr); view; view = view->superview()) {
        auto scroll = std::dynamic_pointer_cast<UIScrollView>(view);
        if (scroll && scroll->isScrollEnabled()) return scroll;
    }
    return nullptr;
}

bool DisplayInput::wheel(double x, double y, double dx, double dy) {
    if (touching_ || (dx == 0 && dy == 0)) return false;
    const CGPoint from = pointAt(x, y);
    if (!scrollViewAt(from)) return false;
    // Turning the wheel away shows what is above: the finger moves down.
    const CGPoint to = CGPointMake(from.x - dx * kWheelStep, from.y + dy * kWheelStep);
    std::vector<CGPoint> path;
    for (int i = 0; i <= kWheelSteps; ++i) {
        const double t = double(i) / kWheelSteps;
        path.push_back(CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    finger_->drag(path, kWheelFrame);
    return true;
}

bool DisplayInput::wantsText() {
    return dynamic_cast<UIKeyInput*>(UIResponder::currentFirstResponder().get()) != nullptr;
}

bool DisplayInput::text(const std::string& utf8) {
    return automation::typeText(utf8);
}

bool DisplayInput::backspace() {
    return automation::deleteBackward(1);
}

bool DisplayInput::enter() {
    return automation::pressReturn();
}

bool DisplayInput::paste(const std::string& clipboard) {
    if (clipboard.empty()) return false;
    return automation::paste(clipboard);
}

}  // namespace platform::display
