#pragma once
// Controls: views with a state (enabled, selected, highlighted) and
// target-action pairs per event. A control tracks the touches it is hit
// by: down highlights it and sends TouchDown, moves follow whether the
// finger is still inside, and the lift sends TouchUpInside inside the
// touch area (the bounds, enlarged by hitTestEdgeInsets) or TouchUpOutside.
// A gesture recogniser that takes the touch cancels the tracking
// (TouchCancel). Targets are held weakly. Every mutator belongs to the main
// thread.
#include <cstdint>
#include <optional>

#include "UIKit/UITargetAction.h"
#include "UIKit/UIView.h"

// Combined as a bit set; Normal is none of them.
enum class UIControlState : uint64_t {
    Normal = 0,
    Highlighted = 1 << 0,
    Disabled = 1 << 1,
    Selected = 1 << 2,
};
constexpr UIControlState operator|(UIControlState a, UIControlState b) {
    return static_cast<UIControlState>(static_cast<uint64_t>(a) | static_cast<uint64_t>(b));
}

enum class UIControlEvents : uint64_t {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllTouchEvents = 0x00000FFF,
    AllEditingEvents = 0x000F0000,
    AllEvents = 0xFFFFFFFF,
};
constexpr UIControlEvents operator|(UIControlEvents a, UIControlEvents b) {
    return static_cast<UIControlEvents>(static_cast<uint64_t>(a) | static_cast<uint64_t>(b));
}
constexpr bool anyOf(UIControlEvents set, UIControlEvents events) {
    return (static_cast<uint64_t>(set) & static_cast<uint64_t>(events)) != 0;
}

enum class UIControlContentHorizontalAlignment : int64_t {
    Center = 0,
    Left = 1,
    Right = 2,
    Fill = 3
};
enum class UIControlContentVerticalAlignment : int64_t {
    Center = 0,
    Top = 1,
    Bottom = 2,
    Fill = 3
};

class UIControl : public UIView {
    PF_CLASS(UIControl, UIView)
  public:
    UIControl() = default;
    ~UIControl() override;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    UIControlState state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);

    // Actions take no argument or the sender (as any class it derives from).
    template <class T, class A>
    void addTarget(const Ref<T>& target, void (T::*action)(A*), UIControlEvents events) {
        if (target) addEntry(platform::detail::makeTargetAction(target, action), events);
    }
    template <class T>
    void addTarget(const Ref<T>& target, void (T::*action)(), UIControlEvents events) {
        if (target) addEntry(platform::detail::makeTargetAction(target, action), events);
    }
    // Removes the events from this target's pair with this action.
    template <class T, class M>
    void removeTarget(const Ref<T>& target, M action, UIControlEvents events) {
        removeEntries(target.get(), platform::detail::actionKeyOf(action), true, events);
    }
    // Removes the events from every pair of `target` (nullptr: of every pair).
    void removeTarget(const Ref<NSObject>& target, UIControlEvents events);
    // Calls, in the order added, every live pair registered for any of
    // `events`.
    void sendActionsForControlEvents(UIControlEvents events);

    // The touch area's margins beyond the bounds (positive values enlarge
    // it); empty: the bounds alone. The enlarged-edge helpers of buttons set
    // it.
    const std::optional<UIEdgeInsets>& hitTestEdgeInsets() const { return hitTestEdgeInsets_; }
    void setHitTestEdgeInsets(std::optional<UIEdgeInsets> insets);
    // The bounds grown by hitTestEdgeInsets.
    CGRect enlargedRect() const;
    bool pointInside(CGPoint point, UIEvent* event) const override;
    // An enabled control refuses an ancestor's single tap, so a tap on it
    // is its own action, not the tap of the view behind it (a
    // tap-to-dismiss recogniser over a form of buttons). Its own
    // recognisers and other gestures may still begin.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

  private:
    struct Entry {
        platform::detail::TargetAction action;
        uint64_t events;
    };
    void addEntry(platform::detail::TargetAction action, UIControlEvents events);
    void removeEntries(const NSObject* target, const std::string& key, bool matchKey,
                       UIControlEvents events);
    bool inside(const Ref<UITouch>& touch) const;

    std::vector<Entry> entries_;
    std::optional<UIEdgeInsets> hitTestEdgeInsets_;
    // The current touch began while disabled and goes up the chain.
    bool passingOn_ = false;
    UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignment::Center;
    UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignment::Center;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};
