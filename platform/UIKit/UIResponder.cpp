#include "UIKit/UIResponder.h"

#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"

namespace {
// The first responder is process-wide: one keyboard, one focus.
struct FirstResponderState {
    Weak<UIResponder> responder;
};

Weak<UIResponder>& firstResponderSlot() {
    return platform::Runtime::current().slot<FirstResponderState>().responder;
}
}  // namespace

UIResponder::~UIResponder() = default;

Ref<UIResponder> UIResponder::currentFirstResponder() {
    return firstResponderSlot().lock();
}

bool UIResponder::isFirstResponder() const {
    return currentFirstResponder().get() == this;
}

bool UIResponder::becomeFirstResponder() {
    if (PF_REQUIRE_MAIN("UIResponder.becomeFirstResponder")) return false;
    auto current = currentFirstResponder();
    if (current.get() == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (current && !current->resignFirstResponder()) return false;
    firstResponderSlot() = std::static_pointer_cast<UIResponder>(shared_from_this());
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (PF_REQUIRE_MAIN("UIResponder.resignFirstResponder")) return false;
    if (!canResignFirstResponder()) return false;
    if (isFirstResponder()) firstResponderSlot().reset();
    return true;
}

void UIResponder::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}
