/*
 * Builds an alert or action sheet as a view controller that is its own transitioning delegate, so
 * presenting it brings in the presentation controller defined at the end. Actions and fields are
 * gathered first, and loadView then turns them into subviews, so they must be added before the
 * view loads. One routine, layoutCard, serves two passes: the presentation controller measures
 * with it to choose the card's frame, and viewDidLayoutSubviews places the subviews with it. A tap
 * travels from the button to its action over a weak link, then through the dismissal to the
 * handler.
 */
#include "UIKit/UIAlertController.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPresentationTransition.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {

// Applied on both sides, so an alert 270 wide leaves 270 - 2 * 16 = 238 for its labels and fields.
constexpr CGFloat kAlertInset = 16;
constexpr CGFloat kAlertTopPadding = 20;
constexpr CGFloat kAlertBottomPadding = 20;
constexpr CGFloat kTextFieldHeight = 26;
constexpr CGFloat kTextFieldSpacing = 4;
constexpr CGFloat kAlertRowHeight = 44;
constexpr CGFloat kSheetRowHeight = 57;
constexpr CGFloat kSheetMargin = 8;
constexpr CGFloat kHairline = 0.5;
// This goes into the backdrop's colour, while the view's own alpha fades between 0 and 1. Fully
// shown, the backdrop is therefore black at 0.4.
constexpr CGFloat kDimmingAlpha = 0.4;
constexpr double kDimmingFadeDuration = 0.3;

// Cancel shares the blue of Default; loadView sets it apart by a bold font instead.
UIColor actionColor(UIAlertActionStyle style) {
    if (style == UIAlertActionStyle::Destructive) return UIColor::systemRedColor();
    return UIColor::colorWithRed(0, 122.0 / 255.0, 1, 1);
}

// A missing or empty label counts as 0 high, which layoutCard reads as "not there" when it decides
// on gaps and padding. The height of 10000 stands for no limit, so wrapped text is measured in
// full.
CGFloat labelHeight(const Ref<UILabel>& label, CGFloat width) {
    if (!label || label->text().empty()) return 0;
    return label->sizeThatFits(CGSizeMake(width, 10000)).height;
}

}  // namespace

// ---- UIAlertAction ----

Ref<UIAlertAction> UIAlertAction::actionWithTitle(std::string title, UIAlertActionStyle style,
                                                  Handler handler) {
    auto action = alloc<UIAlertAction>();
    action->title_ = std::move(title);
    action->style_ = style;
    action->handler_ = std::move(handler);
    return action;
}

// Before the view loads there is no button to update. The flag is kept and loadView copies it to
// the button it makes.
void UIAlertAction::setEnabled(bool enabled) {
    if (PF_REQUIRE_MAIN("UIAlertAction.setEnabled")) return;
    enabled_ = enabled;
    if (auto button = button_.lock()) button->setEnabled(enabled);
}

// ---- UIAlertController ----

Ref<UIAlertController> UIAlertController::alertControllerWithTitle(std::string title,
                                                                   std::string message,
                                                                   UIAlertControllerStyle style) {
    auto alert = alloc<UIAlertController>();
    alert->initWithTitle(std::move(title), std::move(message), style);
    return alert;
}

void UIAlertController::initWithTitle(std::string title, std::string message,
                                      UIAlertControllerStyle style) {
    init();
    setTitle(std::move(title));
    message_ = std::move(message);
    style_ = style;
    setModalPresentationStyle(UIModalPresentationStyle::Custom);
    // The delegate is this very object, so a strong reference would be a cycle that keeps the
    // alert alive for good. shared_from_this needs an owning Ref to exist already, which is why
    // this happens here and not in a constructor.
    setTransitioningDelegate(
        Weak<UIViewControllerTransitioningDelegate>(std::static_pointer_cast<UIAlertController>(
            std::static_pointer_cast<NSObject>(shared_from_this()))));
}

void UIAlertController::setMessage(std::string message) {
    if (PF_REQUIRE_MAIN("UIAlertController.setMessage")) return;
    message_ = std::move(message);
    // Without a label the view has not loaded yet, and loadView will pick up the stored text. With
    // one, a new text may wrap to another height, so everything below it has to be placed again.
    if (messageLabel_) {
        messageLabel_->setText(message_);
        if (const auto& v = viewIfLoaded()) v->setNeedsLayout();
    }
}

void UIAlertController::addAction(const Ref<UIAlertAction>& action) {
    if (PF_REQUIRE_MAIN("UIAlertController.addAction")) return;
    // The comparison is by object, so two actions with equal titles both stay, while the same one
    // added twice gives one row. An action has a single button link and could not follow two
    // buttons.
    if (!action || std::find(actions_.begin(), actions_.end(), action) != actions_.end()) return;
    actions_.push_back(action);
}

void UIAlertController::addTextFieldWithConfigurationHandler(
    std::function<void(const Ref<UITextField>&)> configure) {
    if (PF_REQUIRE_MAIN("UIAlertController.addTextFieldWithConfigurationHandler")) return;
    // An action sheet has no room for fields, as on the device.
    if (style_ != UIAlertControllerStyle::Alert) return;
    auto field = alloc<UITextField>();
    // Only a starting frame, 238 by 26; layoutCard sets the real one.
    field->initWithFrame(CGRectMake(0, 0, kAlertWidth - 2 * kAlertInset, kTextFieldHeight));
    field->setBorderStyle(UITextBorderStyle::Line);
    field->setFont(UIFont::systemFontOfSize(13));
    field->setBackgroundColor(UIColor::whiteColor());
    // Runs after the defaults above, so the handler can override them, and before the field joins
    // textFields_, so textFields() does not list it yet.
    if (configure) configure(field);
    textFields_.push_back(field);
}

// Null for a null action, before loadView has made the buttons, and once the button is gone.
Ref<UIButton> UIAlertController::buttonForAction(const Ref<UIAlertAction>& action) const {
    return action ? action->button_.lock() : nullptr;
}

// Works on a copy, so actions() keeps the order in which they were added. The partition is stable:
// Cancel, A, B shows as A, B, Cancel. A side-by-side pair is left alone, so Cancel, OK puts Cancel
// on the left.
std::vector<Ref<UIAlertAction>> UIAlertController::displayOrder() const {
    std::vector<Ref<UIAlertAction>> order = actions_;
    if (!actionsSideBySide())
        std::stable_partition(order.begin(), order.end(), [](const Ref<UIAlertAction>& a) {
            return a->style() != UIAlertActionStyle::Cancel;
        });
    return order;
}

// Exactly two actions on an alert share a row. One, three or more make a column, and an action
// sheet stacks even two.
bool UIAlertController::actionsSideBySide() const {
    return style_ == UIAlertControllerStyle::Alert && actions_.size() == 2;
}

void UIAlertController::loadView() {
    auto card = alloc<UIView>();
    // A placeholder height of one row; the presentation controller's frame replaces it.
    card->initWithFrame(CGRectMake(0, 0, kAlertWidth, kAlertRowHeight));
    card->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    card->layer()->setCornerRadius(13);
    // The rows reach the card's edges, so without clipping their corners would stick out past the
    // rounded ones.
    card->layer()->setMasksToBounds(true);
    setView(card);

    // Both labels are made even when their text is empty, because layoutCard sets their frames
    // without checking for null and setMessage may fill the message later.
    titleLabel_ = alloc<UILabel>();
    titleLabel_->initWithFrame(CGRectZero);
    titleLabel_->setText(title());
    titleLabel_->setFont(style_ == UIAlertControllerStyle::Alert
                             ? UIFont::boldSystemFontOfSize(17)
                             : UIFont::boldSystemFontOfSize(13));
    titleLabel_->setTextColor(style_ == UIAlertControllerStyle::Alert ? UIColor::blackColor()
                                                                      : UIColor::grayColor());
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    // Zero means any number of lines, which lets labelHeight get the wrapped height of a long
    // text.
    titleLabel_->setNumberOfLines(0);
    card->addSubview(titleLabel_);

    messageLabel_ = alloc<UILabel>();
    messageLabel_->initWithFrame(CGRectZero);
    messageLabel_->setText(message_);
    messageLabel_->setFont(UIFont::systemFontOfSize(13));
    messageLabel_->setTextColor(style_ == UIAlertControllerStyle::Alert ? UIColor::blackColor()
                                                                        : UIColor::grayColor());
    messageLabel_->setTextAlignment(NSTextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    card->addSubview(messageLabel_);

    for (const auto& field : textFields_) card->addSubview(field);

    const auto me = std::static_pointer_cast<UIAlertController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // Separators and buttons are added in step, so index i means the same row in both vectors.
    // layoutCard relies on this, and on the vectors following the display order.
    for (const auto& action : displayOrder()) {
        auto separator = alloc<UIView>();
        separator->initWithFrame(CGRectZero);
        separator->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
        card->addSubview(separator);
        separators_.push_back(separator);

        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setTitle(action->title(), UIControlState::Normal);
        button->setTitleColor(actionColor(action->style()), UIControlState::Normal);
        button->setTitleColor(UIColor::lightGrayColor(), UIControlState::Disabled);
        button->titleLabel()->setFont(action->style() == UIAlertActionStyle::Cancel
                                          ? UIFont::boldSystemFontOfSize(17)
                                          : UIFont::systemFontOfSize(17));
        button->setEnabled(action->isEnabled());
        button->addTarget(me, &UIAlertController::actionButtonTapped,
                          UIControlEvents::TouchUpInside);
        card->addSubview(button);
        buttons_.push_back(button);
        // This link is what setEnabled, buttonForAction and actionButtonTapped use to get from an
        // action to its button. It is weak; buttons_ does the owning.
        action->button_ = button;
    }
}

// Walks y down the card and returns the final y as the height; apply only decides whether frames
// are set, so both passes agree. Take an alert with a title 21 high, a message 16 high and two
// actions: 20 + 21 + 4 + 16 + 20 = 81, plus one row of 44 gives 125. A text field adds 16 + 26 and
// makes it 167.
CGFloat UIAlertController::layoutCard(CGFloat width, bool apply) {
    // Measuring can come before the view is ever shown, and the labels exist only after loadView.
    loadViewIfNeeded();
    const CGFloat inner = width - 2 * kAlertInset;
    CGFloat y = 0;
    const CGFloat titleH = labelHeight(titleLabel_, inner);
    const CGFloat messageH = labelHeight(messageLabel_, inner);
    // With no text and no fields the padding goes too and the rows start at the top: a bare sheet
    // of three actions is 3 * 57 = 171 high.
    const bool hasHeader = titleH > 0 || messageH > 0 || !textFields_.empty();
    if (hasHeader) y = kAlertTopPadding;
    if (apply) titleLabel_->setFrame(CGRectMake(kAlertInset, y, inner, titleH));
    y += titleH;
    // The gap belongs between the two labels, so it is added only when both have text.
    if (titleH > 0 && messageH > 0) y += 4;
    if (apply) messageLabel_->setFrame(CGRectMake(kAlertInset, y, inner, messageH));
    y += messageH;
    if (!textFields_.empty() && (titleH > 0 || messageH > 0)) y += 16;
    for (size_t i = 0; i < textFields_.size(); ++i) {
        if (i > 0) y += kTextFieldSpacing;
        if (apply) textFields_[i]->setFrame(CGRectMake(kAlertInset, y, inner, kTextFieldHeight));
        y += kTextFieldHeight;
    }
    if (hasHeader) y += kAlertBottomPadding;

    const CGFloat row = style_ == UIAlertControllerStyle::Alert ? kAlertRowHeight : kSheetRowHeight;
    // The pair takes up one row: the first separator runs across its top, the second stands
    // upright at half the width, 135 on an alert. Index 1 is read here, so both actions must have
    // been there when loadView ran.
    if (actionsSideBySide()) {
        if (apply) {
            separators_[0]->setFrame(CGRectMake(0, y, width, kHairline));
            separators_[1]->setFrame(CGRectMake(width / 2, y, kHairline, row));
            buttons_[0]->setFrame(CGRectMake(0, y, width / 2, row));
            buttons_[1]->setFrame(CGRectMake(width / 2, y, width / 2, row));
        }
        return y + row;
    }
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (apply) {
            separators_[i]->setFrame(CGRectMake(0, y, width, kHairline));
            // With nothing above the first row, its line would lie along the card's top edge.
            separators_[i]->setHidden(i == 0 && !hasHeader);
            buttons_[i]->setFrame(CGRectMake(0, y, width, row));
        }
        y += row;
    }
    return y;
}

// An alert ignores the container's width. A sheet follows it: 375 gives 375 - 2 * 8 = 359.
CGSize UIAlertController::preferredCardSize(CGSize containerSize) {
    const CGFloat width = style_ == UIAlertControllerStyle::Alert
                              ? kAlertWidth
                              : containerSize.width - 2 * kSheetMargin;
    return CGSizeMake(width, layoutCard(width, false));
}

void UIAlertController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    // Uses the width the card really has, which need not be the one it was measured for.
    if (const auto& v = viewIfLoaded()) layoutCard(v->bounds().size.width, true);
}

void UIAlertController::actionButtonTapped(UIButton* button) {
    // The handler or the dismissal may drop the last other reference to this alert; this one keeps
    // it alive until the method returns.
    const Ref<UIViewController> keep = std::static_pointer_cast<UIViewController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    Ref<UIAlertAction> action;
    for (const auto& a : actions_)
        if (a->button_.lock().get() == button) action = a;
    if (!action || !action->isEnabled()) return;
    // A second tap while the alert is leaving does nothing.
    if (isBeingPresented() || isBeingDismissed()) return;
    // Captures the action by value, because the closure may run after this method has returned. An
    // action without a handler just dismisses.
    auto run = [action] {
        if (action->handler()) action->handler()(action);
    };
    // With no presenter there is no dismissal to wait for, so the handler runs at once.
    if (!presentingViewController()) {
        run();
        return;
    }
    dismissViewControllerAnimated(true, std::move(run));
}

Ref<UIPresentationController> UIAlertController::presentationControllerForPresentedViewController(
    const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
    const Ref<UIViewController>&) {
    auto pc = alloc<UIAlertPresentationController>();
    pc->initWithPresentedViewController(presented, presenting);
    return pc;
}

Ref<UIViewControllerAnimatedTransitioning>
UIAlertController::animationControllerForPresentedController(const Ref<UIViewController>&,
                                                             const Ref<UIViewController>&,
                                                             const Ref<UIViewController>&) {
    // Asks for the animator of OverFullScreen by name, since this controller's own style is
    // Custom.
    return UIDefaultPresentationAnimator(UIModalPresentationStyle::OverFullScreen);
}

Ref<UIViewControllerAnimatedTransitioning>
UIAlertController::animationControllerForDismissedController(const Ref<UIViewController>&) {
    return UIDefaultPresentationAnimator(UIModalPresentationStyle::OverFullScreen);
}

// ---- UIAlertPresentationController ----

CGRect UIAlertPresentationController::frameOfPresentedViewInContainerView() const {
    const auto alert = std::dynamic_pointer_cast<UIAlertController>(presentedViewController());
    const Ref<UIView>& container = containerView();
    if (!alert || !container)
        return UIPresentationController::frameOfPresentedViewInContainerView();
    const CGRect bounds = container->bounds();
    const CGSize size = alert->preferredCardSize(bounds.size);
    if (alert->preferredStyle() == UIAlertControllerStyle::Alert) {
        // The keyboard's window lies above every app window: the card is
        // centred in what it leaves free (never above the container's top).
        CGFloat freeHeight = bounds.size.height;
        const auto& keyboard = platform::Keyboard::current();
        if (keyboard.isVisible()) {
            // The keyboard's frame is compared in screen coordinates, so the container's bounds go
            // to window coordinates first and then move by the window's origin.
            CGRect inWindow = container->convertRectToView(bounds, nullptr);
            if (auto window = container->window()) {
                inWindow.origin.x += window->frame().origin.x;
                inWindow.origin.y += window->frame().origin.y;
            }
            // How far the container reaches below the keyboard's top edge. For a container 667
            // high and a keyboard starting at 451, 216 is covered and 451 stays free; a card 125
            // high moves from y 271 to (451 - 125) / 2 = 163.
            const CGFloat covered = CGRectGetMaxY(inWindow) - CGRectGetMinY(keyboard.frame());
            if (covered > 0) freeHeight = std::max<CGFloat>(0, freeHeight - covered);
        }
        return CGRectMake((bounds.size.width - size.width) / 2,
                          std::max<CGFloat>(0, (freeHeight - size.height) / 2), size.width,
                          size.height);
    }
    CGFloat bottomInset = 0;
    if (auto window = container->window()) bottomInset = window->safeAreaInsets().bottom;
    // Counts up from the bottom: height 812, inset 34, margin 8 and a card 171 high give y = 599.
    return CGRectMake(kSheetMargin, bounds.size.height - bottomInset - kSheetMargin - size.height,
                      size.width, size.height);
}

void UIAlertPresentationController::presentationTransitionWillBegin() {
    const Ref<UIView>& container = containerView();
    if (!container) return;
    dimmingView_ = alloc<UIView>();
    dimmingView_->initWithFrame(container->bounds());
    dimmingView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
    dimmingView_->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
    // The starting alpha must take effect at once. If this ran inside another animation, the fade
    // below might not begin from zero.
    UIView::performWithoutAnimation([&] {
        dimmingView_->setAlpha(0);
        // Index 0 puts the backdrop behind everything else in the container, so it cannot cover
        // the card.
        container->insertSubviewAtIndex(dimmingView_, 0);
    });
    UIView::animateWithDuration(kDimmingFadeDuration, [&] { dimmingView_->setAlpha(1); });

    const Weak<UIAlertPresentationController> weakSelf =
        std::static_pointer_cast<UIAlertPresentationController>(shared_from_this());
    auto center = NSNotificationCenter::defaultCenter();
    // The closure locks a weak reference, so the registration does not keep this controller alive.
    // It lasts until dismissalTransitionDidEnd removes it.
    center->addObserver(weakSelf, UIKeyboardWillChangeFrameNotification, nullptr,
                        [weakSelf](const NSNotification&) {
                            if (auto self = weakSelf.lock()) self->keyboardDidMove();
                        });
}

void UIAlertPresentationController::keyboardDidMove() {
    auto view = presentedView();
    if (!view || !containerView()) return;
    const CGRect to = frameOfPresentedViewInContainerView();
    // An action sheet's place does not depend on the keyboard, so it normally stops here.
    if (CGRectEqualToRect(view->frame(), to)) return;
    // The card stays usable while it moves: a tap on its next field right
    // after the first one brought the keyboard up still lands.
    UIView::animateWithDuration(
        platform::uikit::kKeyboardAnimationDuration, 0,
        UIViewAnimationOptions(UIViewAnimationOptionAllowUserInteraction |
                               UIViewAnimationOptionBeginFromCurrentState),
        [&] { view->setFrame(to); }, nullptr);
}

void UIAlertPresentationController::dismissalTransitionDidEnd(bool completed) {
    // After a cancelled dismissal the card is still up and must go on following the keyboard, so
    // the observer stays.
    if (completed) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void UIAlertPresentationController::dismissalTransitionWillBegin() {
    // There is no backdrop if the presentation began without a container.
    if (!dimmingView_) return;
    UIView::animateWithDuration(kDimmingFadeDuration, [&] { dimmingView_->setAlpha(0); });
}
