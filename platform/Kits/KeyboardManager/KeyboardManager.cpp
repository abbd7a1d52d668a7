/*
 * Lifts the top screen's view when the keyboard would cover the text input being edited, and
 * lowers it again when the keyboard hides. A show notification queues adjust() for the next
 * main-queue turn; a hide notification calls restore() at once. The generation count ties the two
 * together, since any newer event cancels an adjustment still waiting. The view moved and the
 * distance it was lifted are remembered, so later changes start from its unlifted place. An
 * optional tap recognizer on the window ends editing when a touch lands outside an input.
 */
#include "Kits/KeyboardManager/KeyboardManager.h"

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewAnimation.h"
#include "UIKit/UIViewController.h"

namespace {

struct ManagerSlot {
    Ref<KeyboardManager> manager;
};

bool isTextInput(const Ref<UIResponder>& r) {
    return std::dynamic_pointer_cast<UITextField>(r) || std::dynamic_pointer_cast<UITextView>(r);
}

// The screen shown on top in `window`: its root, or what that root
// presents.
Ref<UIViewController> topController(const Ref<UIWindow>& window) {
    // Follows the whole chain of presentations, so with a sheet over a sheet the last one is the
    // one to move.
    Ref<UIViewController> top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// True when a controller between `view` and the window is of a class the
// manager leaves alone.
bool inDisabledScreen(const Ref<UIView>& view, const std::set<std::string>& disabled) {
    if (disabled.empty()) return false;
    for (Ref<UIResponder> r = view; r; r = r->nextResponder()) {
        if (auto vc = std::dynamic_pointer_cast<UIViewController>(r)) {
            // Walks up the superclasses as well, so listing a base class also covers the screens
            // derived from it.
            for (const ClassInfo* c = &vc->objcClass(); c; c = c->superclass()) {
                if (disabled.count(std::string(c->name()))) return true;
            }
        }
    }
    return false;
}

// A missing or non-numeric duration falls back to 0.25 seconds.
double durationOf(const NSNotification& note) {
    const JsonValue& info = note.userInfo;
    if (info.is_object() && info.contains(UIKeyboardAnimationDurationUserInfoKey) &&
        info[UIKeyboardAnimationDurationUserInfoKey].is_number()) {
        return info[UIKeyboardAnimationDurationUserInfoKey].get<double>();
    }
    return 0.25;
}

}  // namespace

Ref<KeyboardManager> KeyboardManager::shared() {
    // The manager lives in a slot of the current runtime rather than in a static, so each runtime
    // gets its own, made on first use.
    ManagerSlot& slot = platform::Runtime::current().slot<ManagerSlot>();
    if (!slot.manager) slot.manager = alloc<KeyboardManager>();
    return slot.manager;
}

KeyboardManager::KeyboardManager() = default;

void KeyboardManager::setEnable(bool enable) {
    // Repeating the current setting must do nothing, or a second enable would register the
    // observers again.
    if (enable == enable_) return;
    enable_ = enable;
    if (enable_) {
        start();
    } else {
        stop();
    }
}

void KeyboardManager::start() {
    auto center = NSNotificationCenter::defaultCenter();
    // The observer closures hold a weak reference, so being registered does not keep the manager
    // alive.
    const Weak<KeyboardManager> weak = weakFrom(this);
    showToken_ = center->addObserverForName(UIKeyboardWillShowNotification, nullptr, nullptr,
                                            [weak](const NSNotification& note) {
                                                if (auto self = weak.lock())
                                                    self->keyboardWillShow(note);
                                            });
    hideToken_ = center->addObserverForName(UIKeyboardWillHideNotification, nullptr, nullptr,
                                            [weak](const NSNotification& note) {
                                                if (auto self = weak.lock())
                                                    self->keyboardWillHide(note);
                                            });
}

void KeyboardManager::stop() {
    showToken_.reset();
    hideToken_.reset();
    // Makes an adjustment that is still queued find a newer number and give up, so it cannot lift
    // the view after restore() has put it back.
    ++generation_;
    restore(0);
    removeTap();
}

void KeyboardManager::keyboardWillShow(const NSNotification& note) {
    const std::optional<CGRect> end =
        note.userInfo.is_object() && note.userInfo.contains(UIKeyboardFrameEndUserInfoKey)
            ? NSValueCGRectValue(note.userInfo[UIKeyboardFrameEndUserInfoKey])
            : std::nullopt;
    // Without an end frame there is nothing to measure against, and an adjustment already queued
    // stays valid.
    if (!end) return;
    const double duration = durationOf(note);
    // If two shows arrive in one turn they take, say, 4 and 5. The first block then finds
    // generation_ at 5 and does nothing, so just the latest frame is applied.
    const uint64_t generation = ++generation_;
    const Weak<KeyboardManager> weak = weakFrom(this);
    // The screen's own observers run in this same post; what they move is
    // in place one turn later.
    dispatch_async(dispatch_get_main_queue(), [weak, generation, end = *end, duration] {
        auto self = weak.lock();
        if (self && self->enable_ && self->generation_ == generation) self->adjust(end, duration);
    });
}

void KeyboardManager::keyboardWillHide(const NSNotification& note) {
    ++generation_;
    restore(durationOf(note));
    removeTap();
}

void KeyboardManager::adjust(CGRect keyboardEnd, double duration) {
    Ref<UIResponder> responder = UIResponder::currentFirstResponder();
    if (!isTextInput(responder)) return;
    auto input = std::static_pointer_cast<UIView>(responder);
    Ref<UIWindow> window = input->window();
    if (!window) return;
    // Comes before the disabled-screen test, so a screen that is never lifted still gets the tap
    // that ends editing.
    if (resignOnTouchOutside_) installTap(window);
    if (inDisabledScreen(input, disabledDistanceHandlingClasses)) return;

    Ref<UIViewController> top = topController(window);
    if (!top || !top->isViewLoaded()) return;
    Ref<UIView> moved = top->view();

    // Where the input would be with the screen back in place: the overlap
    // is measured from there, so a second field keeps one consistent lift.
    CGRect inputInWindow = input->convertRectToView(input->bounds(), nullptr);
    const bool alreadyMoved = movedView() == moved;
    if (alreadyMoved) inputInWindow.origin.y += movedBy_;
    // Say distance_ is 10 and the keyboard top is at 500. An input with its bottom at 700 overlaps
    // by 210, so the view goes up 210. A second input then seen at 390 counts as 390 + 210 = 600,
    // which gives a lift of 110.
    const CGFloat overlap = CGRectGetMaxY(inputInWindow) + distance_ - CGRectGetMinY(keyboardEnd);
    const CGFloat lift = overlap > 0 ? overlap : 0;
    if (alreadyMoved && lift == movedBy_) return;

    CGRect frame = moved->frame();
    // Undoes the old lift and applies the new one in a single step: going from 210 to 110 moves
    // the view down by 100.
    frame.origin.y += (alreadyMoved ? movedBy_ : 0) - lift;
    movedView_ = moved;
    movedBy_ = lift;
    // With no lift the view is back in its own place, so nothing is left for restore() to undo.
    if (lift == 0) movedView_.reset();
    UIView::animateWithDuration(duration, [&] { moved->setFrame(frame); });
}

void KeyboardManager::restore(double duration) {
    Ref<UIView> moved = movedView();
    const CGFloat by = movedBy_;
    // The record is cleared before the frame changes, so a second call finds nothing to move and
    // cannot lower the view twice.
    movedView_.reset();
    movedBy_ = 0;
    if (!moved || by == 0) return;
    CGRect frame = moved->frame();
    // Adds the lift to the present frame instead of bringing back a saved one, so other changes
    // made to the frame meanwhile are kept.
    frame.origin.y += by;
    if (duration > 0) {
        UIView::animateWithDuration(duration, [&] { moved->setFrame(frame); });
    } else {
        moved->setFrame(frame);
    }
}

void KeyboardManager::installTap(const Ref<UIWindow>& window) {
    // adjust() may run many times during one edit; the recognizer is kept while the window stays
    // the same and moved when it differs.
    if (tap_ && tapWindow_.lock() == window) return;
    removeTap();
    tap_ = alloc<UITapGestureRecognizer>();
    tap_->initWithTarget(std::static_pointer_cast<KeyboardManager>(shared_from_this()),
                         &KeyboardManager::windowTapped);
    // Touches still reach the views below, so a button tapped while editing keeps working.
    tap_->setCancelsTouchesInView(false);
    window->addGestureRecognizer(tap_);
    tapWindow_ = window;
}

void KeyboardManager::removeTap() {
    if (!tap_) return;
    // The window is held weakly; if it is already gone, dropping the recognizer is enough.
    if (auto window = tapWindow_.lock()) window->removeGestureRecognizer(tap_);
    tap_.reset();
    tapWindow_.reset();
}

void KeyboardManager::windowTapped(UITapGestureRecognizer* recognizer) {
    if (!recognizer || recognizer->state() != UIGestureRecognizerState::Ended) return;
    Ref<UIWindow> window = tapWindow_.lock();
    if (!window) return;
    const CGPoint p = recognizer->locationInView(window);
    // The hit view may be a part inside an input, so its superviews are checked too.
    for (Ref<UIView> v = window->hitTest(p, nullptr); v; v = v->superview()) {
        if (isTextInput(v)) return;  // a tap into an input keeps editing
    }
    // Passing true makes the input give up focus even if its delegate would refuse.
    window->endEditing(true);
}
