/*
 * Keeps the first responder in one shared slot and moves it between responders. Becoming first
 * asks the current holder to resign, then fills the slot, runs the subclass hook and tells the
 * keyboard; resigning clears the slot, then runs its own hook before the keyboard hears. Two flags
 * in the shared state tell nested calls that focus is being handed over or that a resignation is
 * forced.
 */
#include "UIKit/UIResponder.h"

#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "UIKit/UIKeyboard.h"

namespace {
// The first responder is process-wide: one keyboard, one focus.
struct FirstResponderState {
    // Weak, so a responder destroyed while first simply leaves no current one.
    Weak<UIResponder> responder;
    // Set while focus passes from one responder to the next, so the old
    // one resigning does not take the keyboard down under the new one.
    bool handingOver = false;
    // Set while a view ends editing by force: text inputs resign without
    // asking their delegates.
    bool forcingResignation = false;
};

FirstResponderState& state() {
    return platform::Runtime::current().slot<FirstResponderState>();
}

Weak<UIResponder>& firstResponderSlot() {
    return state().responder;
}
}  // namespace

UIResponder::~UIResponder() = default;

bool UIResponder::isResignationForced() {
    return state().forcingResignation;
}

bool UIResponder::resignFirstResponderByForce() {
    if (PF_REQUIRE_MAIN("UIResponder.resignFirstResponderByForce")) return false;
    auto& s = state();
    // The earlier value is put back rather than false, so a forced resignation nested in another
    // does not end the outer one's force.
    const bool was = s.forcingResignation;
    s.forcingResignation = true;
    const bool resigned = resignFirstResponder();
    s.forcingResignation = was;
    return resigned;
}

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
    if (current) {
        state().handingOver = true;
        const bool resigned = current->resignFirstResponder();
        state().handingOver = false;
        // The slot has not been given to this responder yet, so a holder that refuses keeps its
        // place.
        if (!resigned) return false;
    }
    firstResponderSlot() = std::static_pointer_cast<UIResponder>(shared_from_this());
    didBecomeFirstResponder();
    platform::Keyboard::current().firstResponderDidChange();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (PF_REQUIRE_MAIN("UIResponder.resignFirstResponder")) return false;
    // Asked before the check below, so a responder that declines yields false even when it is not
    // first.
    if (!canResignFirstResponder()) return false;
    if (!isFirstResponder()) return true;
    firstResponderSlot().reset();
    didResignFirstResponder();
    // During a handover the keyboard is told once, by becomeFirstResponder, after the new
    // responder is in the slot.
    if (!state().handingOver) platform::Keyboard::current().firstResponderDidChange();
    return true;
}

void UIResponder::reloadInputViews() {
    if (PF_REQUIRE_MAIN("UIResponder.reloadInputViews")) return;
    if (isFirstResponder()) platform::Keyboard::current().reloadInputViews();
}

// The touch climbs until an override keeps it, and is dropped where nextResponder is null.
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
