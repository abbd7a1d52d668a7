/*
 * Shows, resizes and hides the keyboard to match the first responder. Both public triggers lead to
 * update, which picks show or hide; these record the new state, arrange the window and then call
 * announce. Since state and views change before the notifications go out, an observer that asks
 * the keyboard for its frame sees the new one. The keyboard owns its key panel and the pending
 * timer, but refers weakly to the window and to the responder's views.
 */
#include "UIKit/UIKeyboard.h"

#include "Core/Runtime.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIKeyboardPanelView.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace platform {

namespace {

CGRect screenBounds() {
    return UIScreen::mainScreen()->bounds();
}

// Where a keyboard of `height` rests when shown, and where it waits below
// the screen when hidden.
CGRect shownFrame(CGFloat height) {
    // On a 320 by 568 screen a keyboard 216 high rests at y = 352 and waits at y = 568, just past
    // the bottom edge.
    const CGRect s = screenBounds();
    return CGRectMake(0, s.size.height - height, s.size.width, height);
}
CGRect hiddenFrame(CGFloat height) {
    const CGRect s = screenBounds();
    return CGRectMake(0, s.size.height, s.size.width, height);
}

bool sameRect(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

}  // namespace

Keyboard& Keyboard::current() {
    return Runtime::current().slot<Keyboard>();
}

// Before the first show there is no stored frame, so the answer is a rectangle of zero height at
// the screen's bottom edge.
CGRect Keyboard::frame() const {
    return frame_ ? *frame_ : hiddenFrame(0);
}

CGFloat Keyboard::presetHeight() const {
    return presetHeight_ ? *presetHeight_ : UIScreen::mainScreen()->preset().keyboardHeight;
}

// Only stores the value; a keyboard already on screen takes the new height at the next update.
void Keyboard::setPresetHeight(std::optional<CGFloat> height) {
    presetHeight_ = height;
}

void Keyboard::firstResponderDidChange() {
    update(false);
}

void Keyboard::reloadInputViews() {
    update(true);
}

void Keyboard::stopWork() {
    if (pendingDid_) pendingDid_->invalidate();
    pendingDid_.reset();
}

// An accessory view alone does not bring up the keyboard; the responder must take typing or have
// an input view. Moving between responders that need no keyboard announces nothing, as hide runs
// only while visible_ is set.
void Keyboard::update(bool announceAlways) {
    Ref<UIResponder> responder = UIResponder::currentFirstResponder();
    const bool wantsKeyboard =
        responder && (dynamic_cast<UIKeyInput*>(responder.get()) || responder->inputView());
    if (wantsKeyboard)
        show(responder, announceAlways);
    else if (visible_)
        hide();
}

void Keyboard::show(const Ref<UIResponder>& responder, bool announceAlways) {
    Ref<UIView> input = responder->inputView();
    Ref<UIView> accessory = responder->inputAccessoryView();
    // An input view of 200 with an accessory of 44 gives 244. Without an input view, a preset of
    // 216 gives 260.
    const CGFloat height = (input ? input->frame().size.height : presetHeight()) +
                           (accessory ? accessory->frame().size.height : 0);
    const CGRect end = shownFrame(height);
    const bool wasVisible = visible_;
    // Read before frame_ is overwritten below. A keyboard that was hidden begins with its new
    // height, so it slides up without changing size.
    const CGRect begin = wasVisible ? frame() : hiddenFrame(height);
    visible_ = true;
    frame_ = end;
    host(input, accessory, end);
    if (!wasVisible || announceAlways || !sameRect(begin, end))
        announce(UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, begin, end);
}

// Keeps the current height, so the keyboard slides straight down. The stored views are dropped
// before the announcement, and observers then find inputView() empty.
void Keyboard::hide() {
    const CGRect begin = frame();
    const CGRect end = hiddenFrame(begin.size.height);
    visible_ = false;
    frame_ = end;
    if (Ref<UIWindow> w = window()) w->setHidden(true);
    // The responder's views go back to it, out of the keyboard window.
    if (Ref<UIView> v = inputView_.lock()) v->removeFromSuperview();
    if (Ref<UIView> v = accessoryView_.lock()) v->removeFromSuperview();
    inputView_.reset();
    accessoryView_.reset();
    announce(UIKeyboardWillHideNotification, UIKeyboardDidHideNotification, begin, end);
}

// Reuses the window and swaps only what differs. An outgoing view is removed only if it is still
// in this window, so one that has since moved elsewhere is left in place.
void Keyboard::host(const Ref<UIView>& input, const Ref<UIView>& accessory, CGRect frame) {
    Ref<UIWindow> w = window();
    if (!w) {
        w = alloc<UIWindow>();
        w->initWithFrame(frame);
        w->setWindowLevel(uikit::kKeyboardWindowLevel);
        window_ = w;
    }
    // Must be read before the window is unhidden at the end, as it decides whether the panel is
    // reset.
    const bool comingUp = w->isHidden();
    w->setFrame(frame);
    // Views of the previous responder that this one does not show leave.
    for (Ref<UIView> old : {inputView_.lock(), accessoryView_.lock()})
        if (old && old != input && old != accessory && old->superview() == w)
            old->removeFromSuperview();
    const CGFloat accessoryHeight = accessory ? accessory->frame().size.height : 0;
    const CGFloat width = frame.size.width;
    if (accessory) {
        accessory->setFrame(CGRectMake(0, 0, width, accessoryHeight));
        if (accessory->superview() != w) w->addSubview(accessory);
    }
    // With a frame 260 high and an accessory of 44, the body starts at y = 44 and is 216 high.
    const CGRect body = CGRectMake(0, accessoryHeight, width, frame.size.height - accessoryHeight);
    if (input) {
        // An input view keeps its height and takes the screen's width.
        input->setFrame(body);
        if (input->superview() != w) w->addSubview(input);
        // The panel is hidden, not released. When it is next needed its hidden state triggers a
        // reset to small letters.
        if (panel_) panel_->setHidden(true);
    } else {
        if (!panel_) {
            panel_ = alloc<UIKeyboardPanelView>();
            panel_->initWithFrame(body);
        }
        // A keyboard that comes up starts on small letters; the return key
        // is named after the responder's, which may differ from the last.
        if (comingUp || panel_->isHidden())
            std::static_pointer_cast<UIKeyboardPanelView>(panel_)->reset();
        panel_->setNeedsDisplay();
        panel_->setFrame(body);
        panel_->setHidden(false);
        // Index 0 puts the panel behind the accessory view in the window.
        if (panel_->superview() != w) w->insertSubviewAtIndex(panel_, 0);
    }
    inputView_ = input;
    accessoryView_ = accessory;
    w->setHidden(false);
}

// The frame-change notification comes before the show or hide one, both now and when the timer
// fires. Both rounds carry the same info.
void Keyboard::announce(const char* will, const char* did, CGRect begin, CGRect end) {
    JsonValue info = JsonValue::object();
    info[UIKeyboardFrameBeginUserInfoKey] = NSValueWithCGRect(begin);
    info[UIKeyboardFrameEndUserInfoKey] = NSValueWithCGRect(end);
    info[UIKeyboardAnimationDurationUserInfoKey] = uikit::kKeyboardAnimationDuration;
    info[UIKeyboardAnimationCurveUserInfoKey] = uikit::kKeyboardAnimationCurve;
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIKeyboardWillChangeFrameNotification, nullptr, info);
    center->postNotificationName(will, nullptr, info);
    // A newer slide supersedes the one still running: only its end is
    // announced.
    stopWork();
    // The closure keeps the name as a bare pointer, which is valid later because the callers pass
    // constants with static storage. It holds info by value and does not refer to the keyboard.
    pendingDid_ = NSTimer::scheduledTimerWithTimeInterval(
        uikit::kKeyboardAnimationDuration, false, [did, info](NSTimer&) {
            auto c = NSNotificationCenter::defaultCenter();
            c->postNotificationName(UIKeyboardDidChangeFrameNotification, nullptr, info);
            c->postNotificationName(did, nullptr, info);
        });
}

}  // namespace platform
