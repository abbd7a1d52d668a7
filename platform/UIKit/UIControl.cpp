/*
 * Turns raw touches into control events and delivers them to registered targets. touchesBegan
 * decides whether the control tracks the touch or passes it on to UIView, and the later touch
 * methods follow that choice through tracking_ and passingOn_. While tracking, each step updates
 * the highlight and then calls sendActionsForControlEvents, which runs the entries whose event
 * bits match. Hit testing and the inside checks share pointInside, so an enlarged touch area
 * applies to both.
 */
#include "UIKit/UIControl.h"

#include "Core/MainThreadChecker.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"

#define PF_CONTROL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

UIControl::~UIControl() = default;

void UIControl::setEnabled(bool enabled) {
    PF_CONTROL_MUTATOR("UIControl.setEnabled");
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Written directly rather than through setHighlighted, as the redraw requested below covers
    // both changes.
    if (!enabled) highlighted_ = false;
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    PF_CONTROL_MUTATOR("UIControl.setSelected");
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    PF_CONTROL_MUTATOR("UIControl.setHighlighted");
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// The flags combine: a control that is disabled and selected reports both bits, and one with no
// flag set reports 0.
UIControlState UIControl::state() const {
    uint64_t s = 0;
    if (highlighted_) s |= static_cast<uint64_t>(UIControlState::Highlighted);
    if (!enabled_) s |= static_cast<uint64_t>(UIControlState::Disabled);
    if (selected_) s |= static_cast<uint64_t>(UIControlState::Selected);
    return static_cast<UIControlState>(s);
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
    PF_CONTROL_MUTATOR("UIControl.setContentHorizontalAlignment");
    hAlign_ = alignment;
    setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
    PF_CONTROL_MUTATOR("UIControl.setContentVerticalAlignment");
    vAlign_ = alignment;
    setNeedsLayout();
}

// Registering a pair for TouchDown and later for TouchUpInside leaves one entry holding both bits,
// so an event matching both calls the action once. An empty event mask adds nothing.
void UIControl::addEntry(platform::detail::TargetAction action, UIControlEvents events) {
    PF_CONTROL_MUTATOR("UIControl.addTarget");
    const auto bits = static_cast<uint64_t>(events);
    if (bits == 0) return;
    // The same target and action adds its events to the existing pair.
    for (auto& e : entries_) {
        if (e.action.actionKey == action.actionKey &&
            e.action.target.lock() == action.target.lock()) {
            e.events |= bits;
            return;
        }
    }
    entries_.push_back({std::move(action), bits});
}

// A null target matches every entry, and matchKey false matches every action. Only the given event
// bits are cleared, so an entry survives until its last bit is gone.
void UIControl::removeEntries(const NSObject* target, const std::string& key, bool matchKey,
                              UIControlEvents events) {
    PF_CONTROL_MUTATOR("UIControl.removeTarget");
    const auto bits = static_cast<uint64_t>(events);
    for (auto& e : entries_) {
        // The target is held weakly; one that has died locks to null and so does not match a given
        // target.
        if (target && e.action.target.lock().get() != target) continue;
        if (matchKey && e.action.actionKey != key) continue;
        e.events &= ~bits;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
}

void UIControl::removeTarget(const Ref<NSObject>& target, UIControlEvents events) {
    removeEntries(target.get(), {}, false, events);
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    PF_CONTROL_MUTATOR("UIControl.sendActionsForControlEvents");
    // An action may release the last outside reference to this control; this one keeps it alive
    // until the loop ends.
    const Ref<UIView> keep = std::static_pointer_cast<UIView>(shared_from_this());
    std::erase_if(entries_, [](const Entry& e) { return e.action.target.expired(); });
    const auto bits = static_cast<uint64_t>(events);
    // Actions may add or remove targets while they run, which would upset a loop over entries_
    // itself. An entry removed midway is still called in this round, provided its target is alive
    // when its turn comes.
    const auto copy = entries_;
    for (const auto& e : copy)
        if ((e.events & bits) != 0)
            if (auto t = e.action.target.lock()) e.action.call(*t, *this);
}

void UIControl::setHitTestEdgeInsets(std::optional<UIEdgeInsets> insets) {
    PF_CONTROL_MUTATOR("UIControl.setHitTestEdgeInsets");
    hitTestEdgeInsets_ = insets;
}

// Positive insets grow the area outwards: bounds of 44 by 20 with 10 on all sides become 64 by 40
// starting at (-10, -10). Negative ones shrink it.
CGRect UIControl::enlargedRect() const {
    const CGRect b = bounds();
    if (!hitTestEdgeInsets_) return b;
    const UIEdgeInsets& m = *hitTestEdgeInsets_;
    return CGRectMake(b.origin.x - m.left, b.origin.y - m.top, b.size.width + m.left + m.right,
                      b.size.height + m.top + m.bottom);
}

bool UIControl::pointInside(CGPoint point, UIEvent* event) const {
    const CGRect r = enlargedRect();
    // With the area unchanged the base class decides; otherwise a plain containment test does.
    if (CGRectEqualToRect(r, bounds())) return UIView::pointInside(point, event);
    return CGRectContainsPoint(r, point);
}

// Refuses a one-finger single tap recognizer that belongs to another view while the control is
// enabled, so a tap on a button is not also taken by a view around it. Recognizers on the control
// itself, and other kinds of gesture, may begin.
bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    if (!enabled_ || recognizer.view().get() == this) return true;
    const auto* tap = dynamic_cast<const UITapGestureRecognizer*>(&recognizer);
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

// locationInView takes a non-const view reference while this method is const, hence the const
// cast.
bool UIControl::inside(const Ref<UITouch>& touch) const {
    return pointInside(touch->locationInView(std::static_pointer_cast<UIView>(
                           std::const_pointer_cast<NSObject>(shared_from_this()))),
                       nullptr);
}

// A control handles its touches itself; they do not travel up the chain.
// A disabled one takes no part: its touches go on to the views behind it
// (a disabled button laid over a cell lets the tap select the cell).
void UIControl::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // The tracking_ test matters when the control is disabled in the middle of a touch: it goes on
    // handling the touch it began. passingOn_ likewise keeps a forwarded touch forwarded if the
    // control is enabled before it ends.
    if (!enabled_ && !tracking_) {
        passingOn_ = true;
        UIView::touchesBegan(touches, event);
        return;
    }
    passingOn_ = false;
    // Further touches are ignored while one is being tracked.
    if (tracking_ || touches.empty()) return;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    UIControlEvents events = UIControlEvents::TouchDown;
    if (touches.front()->tapCount() > 1) events = events | UIControlEvents::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void UIControl::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (passingOn_) {
        UIView::touchesMoved(touches, event);
        return;
    }
    if (!tracking_ || touches.empty()) return;
    // The old value is kept to detect a crossing: moving from inside to outside sends
    // TouchDragOutside and TouchDragExit together, while staying outside sends TouchDragOutside
    // alone.
    const bool wasInside = touchInside_;
    touchInside_ = inside(touches.front());
    setHighlighted(touchInside_);
    UIControlEvents events =
        touchInside_ ? UIControlEvents::TouchDragInside : UIControlEvents::TouchDragOutside;
    if (wasInside != touchInside_)
        events = events |
                 (touchInside_ ? UIControlEvents::TouchDragEnter : UIControlEvents::TouchDragExit);
    sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (passingOn_) {
        passingOn_ = false;
        UIView::touchesEnded(touches, event);
        return;
    }
    if (!tracking_ || touches.empty()) return;
    // Tracking and highlight are cleared before the actions run, so a handler finds the touch
    // already finished.
    tracking_ = false;
    touchInside_ = inside(touches.front());
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? UIControlEvents::TouchUpInside
                                             : UIControlEvents::TouchUpOutside);
    touchInside_ = false;
}

void UIControl::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (passingOn_) {
        passingOn_ = false;
        UIView::touchesCancelled(touches, event);
        return;
    }
    // Cancelling a tracked touch sends TouchCancel in place of either touch-up event, so actions
    // registered for those alone do not run.
    if (!tracking_) return;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEvents::TouchCancel);
}
