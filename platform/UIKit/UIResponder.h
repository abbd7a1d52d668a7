#pragma once
// The responder chain and the first responder. A view's next responder is
// its controller when it is the controller's root view, else its
// superview; a window's is the application. One responder at a time is the
// first responder.
#include <vector>

#include "Core/NSObject.h"

class UITouch;
class UIEvent;
class UIView;

class UIResponder : public NSObject {
    PF_CLASS(UIResponder, NSObject)
  public:
    UIResponder() = default;
    ~UIResponder() override;

    virtual Ref<UIResponder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder, asking the current one to resign
    // first. False when this responder declines or the current one will not
    // resign.
    virtual bool becomeFirstResponder();
    // False when this responder declines to resign.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The current first responder, if any.
    static Ref<UIResponder> currentFirstResponder();
    // Resigns without letting an editing delegate refuse (a view's
    // endEditing(true)). True when it resigned.
    bool resignFirstResponderByForce();
    // Whether the resignation under way is forced: a text input then does
    // not ask its delegate whether it may end editing.
    static bool isResignationForced();

    // What the keyboard shows while this is the first responder: a view in
    // place of the standard keys (shown at its own height) and a bar above
    // them. Nil: the standard keys, no bar.
    virtual Ref<UIView> inputView() const { return nullptr; }
    virtual Ref<UIView> inputAccessoryView() const { return nullptr; }
    // The input views changed: the first responder has the keyboard show
    // them and announce its frame again; others do nothing.
    virtual void reloadInputViews();

    // There is no edit menu; subclasses may still answer.
    virtual bool canPerformAction(Sel action, const Ref<NSObject>& sender) const { return false; }

    // Runs once on each object a nib builds, after the whole nib exists and
    // its outlets are set (see UINib).
    virtual void awakeFromNib() {}

    // Touches go up the chain unless a responder handles them.
    virtual void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event);
    virtual void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event);
    virtual void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event);
    virtual void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event);

  protected:
    // Run right after this responder gained or lost first-responder status,
    // before the keyboard follows, so a text input has begun or ended
    // editing by the time observers hear of the keyboard.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};
