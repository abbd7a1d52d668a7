#pragma once
// Gesture recognisers: attached to a view (which owns them), they see the
// touches of that view and its subviews before the hit view does, and turn
// them into a state machine with target-action calls. Which recogniser wins
// when several see the same touch is settled by the window's gesture arena
// (see UIGestureArena.h): deepest view first, one winner unless the
// delegates allow simultaneous recognition, and a recogniser that requires
// another to fail waits until that one has failed.
//
// Subclasses implement the touches… hooks and call setState; the base class
// applies the delegate, the failure requirements and the arbitration. Every
// mutator belongs to the main thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"
#include "UIKit/UITargetAction.h"

class UIView;
class UIWindow;
class UITouch;
class UIEvent;
class UIGestureRecognizer;

namespace platform::detail {
class GestureArena;
}

// Ended and Recognized are one state, as on the device.
enum class UIGestureRecognizerState : int64_t {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Recognized = 3,
    Cancelled = 4,
    Failed = 5,
};

// Every method is optional: an empty answer lets the platform decide.
class UIGestureRecognizerDelegate {
  public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual std::optional<bool> gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldReceiveTouch(UIGestureRecognizer& recognizer,
                                                   UITouch& touch) {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer& recognizer, UIGestureRecognizer& other) {
        return std::nullopt;
    }
};

class UIGestureRecognizer : public NSObject {
    PF_CLASS(UIGestureRecognizer, NSObject)
  public:
    UIGestureRecognizer() = default;
    ~UIGestureRecognizer() override;

    // The target is held weakly. Actions take no argument or the recogniser.
    template <class T, class A>
    void initWithTarget(const Ref<T>& target, void (T::*action)(A*)) {
        addTarget(target, action);
    }
    template <class T>
    void initWithTarget(const Ref<T>& target, void (T::*action)()) {
        addTarget(target, action);
    }
    template <class T, class A>
    void addTarget(const Ref<T>& target, void (T::*action)(A*)) {
        if (target) addPair(platform::detail::makeTargetAction(target, action));
    }
    template <class T>
    void addTarget(const Ref<T>& target, void (T::*action)()) {
        if (target) addPair(platform::detail::makeTargetAction(target, action));
    }
    // Removes the pair of this target and action.
    template <class T, class M>
    void removeTarget(const Ref<T>& target, M action) {
        removePairs(target.get(), platform::detail::actionKeyOf(action));
    }
    // Removes every pair of `target`; nullptr removes every pair.
    void removeTarget(const Ref<NSObject>& target);

    UIGestureRecognizerState state() const { return state_; }
    Ref<UIView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    // Disabling a recogniser mid-gesture cancels (or fails) it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels);
    Ref<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<UIGestureRecognizerDelegate> delegate);

    // The centroid of its touches (the last one once they lifted) in
    // `view`'s coordinates; nullptr gives window coordinates.
    CGPoint locationInView(const Ref<UIView>& view) const;
    // Touches down and tracked right now.
    size_t numberOfTouches() const { return touches_.size(); }
    // This recogniser recognises only once `other` has failed, and fails
    // when `other` recognises.
    void requireGestureRecognizerToFail(const Ref<UIGestureRecognizer>& other);

  protected:
    virtual void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {}
    virtual void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {}
    virtual void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {}
    virtual void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {}
    // Back to a fresh Possible recogniser once a gesture is over: drop
    // timers and per-gesture values.
    virtual void reset() {}
    // Moves the state machine. Began and Recognized from Possible first ask
    // the delegate and the failure requirements, and may end up Failed or
    // waiting; the arena then fails the recognisers that lost.
    void setState(UIGestureRecognizerState state);
    const std::vector<Ref<UITouch>>& trackedTouches() const { return touches_; }

  private:
    friend class platform::detail::GestureArena;
    friend class UIView;

    void addPair(platform::detail::TargetAction pair);
    void removePairs(const NSObject* target, const std::string& key);
    void setView(const Weak<UIView>& view) { view_ = view; }
    bool isTerminal() const;
    bool isWaitingForFailure() const { return pending_.has_value(); }
    // Whether `other` failing is what this one waits for.
    bool requiresToFail(const UIGestureRecognizer& other) const;
    // Applies a state that passed its checks, with the arena's arbitration.
    void enterState(UIGestureRecognizerState state);
    // Called by the arena when a requirement failed: recognises if none is
    // left in the way.
    void retryPending();
    // Failures this one waits on: 0 none left, 1 still waiting, 2 one of
    // them recognised (so this one loses).
    int requirementStatus() const;
    void arenaReset();
    void deliver(UITouch& touch, UIEvent* event);

    std::vector<platform::detail::TargetAction> pairs_;
    Weak<UIView> view_;
    Weak<UIGestureRecognizerDelegate> delegate_;
    Weak<platform::detail::GestureArena> arena_;
    std::vector<Weak<UIGestureRecognizer>> failureRequirements_;
    std::vector<Ref<UITouch>> touches_;
    Weak<UIWindow> lastWindow_;
    CGPoint lastWindowPoint_{};
    std::optional<UIGestureRecognizerState> pending_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};
