/*
 * Builds the modal box and reports which button was tapped. Each initialiser calls beginBox first,
 * because that sets the screen size every later length depends on, then makes a card and stacks
 * its content downwards, placing each view from the bottom edge of the one above. The add helpers
 * create the labels, lines and tappable buttons inside the card. A tap runs one of the three
 * action methods, and a tap that is accepted ends in finish, which calls the matching closure and
 * removes the box.
 */
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

#include <algorithm>

#include "Kits/Overlay/Toast.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Category/UIViewFrame.h"

namespace {
constexpr CGFloat kCardWidth = 270;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kLine = 1;  // hairlines and borders stay one point
constexpr const char* kLineColor = "#F5F5F9";
constexpr const char* kTitleColor = "#010101";
constexpr const char* kDetailColor = "#6C6D6E";
constexpr const char* kLeftColor = "#494949";
constexpr const char* kRightColor = "#CD5252";
constexpr const char* kCaretColor = "#A1A1A3";
}  // namespace

// Turns a design length into points for the current screen: 270 gives 270 on a 375-point width and
// 298.08 on 414. It reads screenWidth_, so a call made before beginBox would still use the field's
// default of 375.
CGFloat ZVShowBoxView::scaled(CGFloat n) const {
    return n * screenWidth_ / 375.0;
}

void ZVShowBoxView::beginBox() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    screenWidth_ = screen.size.width;
    screenHeight_ = screen.size.height;
    initWithFrame(CGRectMake(0, 0, screenWidth_, screenHeight_));
    // The transparency belongs to the background colour and not to the whole view, so the card
    // added on top stays fully opaque.
    setBackgroundColor(UIColor::colorWithWhite(0.1, 0.5));
}

Ref<UIView> ZVShowBoxView::makeCard(CGFloat height) {
    auto card = alloc<UIView>();
    card->initWithFrame(CGRectMake(0, 0, scaled(kCardWidth), height));
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(scaled(10));
    // Clipping rounds off the children at the corners and also hides any part of a button row or
    // divider that runs past the card's bottom edge.
    card->setClipsToBounds(true);
    addSubview(card);
    // center() is expressed in the superview's coordinates. It serves as a position inside the box
    // only because beginBox places the box at the origin; with another origin the card would sit
    // off centre.
    card->setCenter(center());
    return card;
}

// The frame arrives already scaled, while fontSize is a design size and is scaled here, so callers
// must not scale it themselves. A missing text becomes an empty label, and a line count of 0 lets
// the text wrap without a limit.
Ref<UIView> ZVShowBoxView::addLabel(const Ref<UIView>& card, CGRect frame,
                                    const std::optional<std::string>& text, CGFloat fontSize,
                                    const char* color, int64_t lines) {
    auto label = alloc<UILabel>();
    label->initWithFrame(frame);
    label->setText(text.value_or(""));
    label->setFont(UIFont::systemFontOfSize(scaled(fontSize)));
    label->setTextColor(ColorWithHexString(color));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(lines);
    card->addSubview(label);
    return label;
}

// Returns the view whose bottom edge the separator must follow: the label itself, or the shorter
// scroll view. cut is the natural card height minus the real one, so it is 0 when the title fits.
Ref<UIView> ZVShowBoxView::addMeasuredTitle(const Ref<UIView>& card,
                                            const std::optional<std::string>& title,
                                            CGFloat fontSize, CGFloat labelHeight, CGFloat cut) {
    const CGFloat cw = Width(card);
    const CGRect frame = CGRectMake(scaled(20), 0, cw - scaled(40), labelHeight);
    if (cut <= 0) return addLabel(card, frame, title, fontSize, kTitleColor, 0);
    // The card is capped: the whole title stays readable by scrolling.
    auto scroll = alloc<UIScrollView>();
    scroll->initWithFrame(CGRectMake(0, 0, cw, labelHeight - cut));
    // The content keeps the full label height while the frame loses cut, and that difference is
    // the scrolling distance.
    scroll->setContentSize(CGSizeMake(cw, labelHeight));
    card->addSubview(scroll);
    addLabel(scroll, frame, title, fontSize, kTitleColor, 0);
    return scroll;
}

Ref<UIView> ZVShowBoxView::addSeparator(const Ref<UIView>& card, CGFloat y) {
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, y, Width(card), kLine));
    line->setBackgroundColor(ColorWithHexString(kLineColor));
    card->addSubview(line);
    return line;
}

Ref<UIView> ZVShowBoxView::addButton(const Ref<UIView>& card, CGRect frame,
                                     const std::optional<std::string>& text, const char* color,
                                     Action action) {
    auto button = addLabel(card, frame, text, 16, color, 1);
    // A UILabel ignores touches by default, so without this the recogniser would never fire.
    button->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    // shared_from_this needs an existing shared owner, so the box must already be held by a Ref
    // when an initialiser runs.
    auto self = std::static_pointer_cast<ZVShowBoxView>(shared_from_this());
    switch (action) {
        case Action::Left:
            tap->initWithTarget(self, &ZVShowBoxView::leftAction);
            break;
        case Action::Right:
            tap->initWithTarget(self, &ZVShowBoxView::rightAction);
            break;
        case Action::TextField:
            tap->initWithTarget(self, &ZVShowBoxView::textFilelAction);
            break;
    }
    button->addGestureRecognizer(tap);
    return button;
}

// Only the right button's action varies; the left one is fixed to Action::Left. With a 270-point
// card the left button spans 0 to 134, the divider 134 to 135 and the right button 135 to 269.
void ZVShowBoxView::addTwoButtons(const Ref<UIView>& card, CGFloat top,
                                  const std::optional<std::string>& left,
                                  const std::optional<std::string>& right, Action rightAction) {
    const CGFloat cw = Width(card);
    auto leftButton = addButton(card, CGRectMake(0, top, cw / 2 - kLine, scaled(kButtonHeight)),
                                left, kLeftColor, Action::Left);
    auto divider = alloc<UIView>();
    divider->initWithFrame(CGRectMake(MaxWidth(leftButton), top, kLine, scaled(kButtonHeight + 1)));
    divider->setBackgroundColor(ColorWithHexString(kLineColor));
    card->addSubview(divider);
    addButton(card, CGRectMake(MaxWidth(divider), top, cw / 2 - kLine, scaled(kButtonHeight)),
              right, kRightColor, rightAction);
}

void ZVShowBoxView::addOneButton(const Ref<UIView>& card, CGFloat top,
                                 const std::optional<std::string>& text) {
    addButton(card, CGRectMake(0, top, Width(card), scaled(kButtonHeight)), text, kRightColor,
              Action::Right);
}

void ZVShowBoxView::initWithTitle(const std::optional<std::string>& title,
                                  const std::optional<std::string>& left,
                                  const std::optional<std::string>& right) {
    beginBox();
    // Size 18 and width 230 match the label made below, whose width is 270 minus 40. Change them
    // together, or the measured height no longer fits the wrapped text.
    const CGFloat h = stringWithStirng(title, scaled(18), scaled(230));
    const CGFloat natural = scaled(100) + h;
    // On a 375 by 667 screen a title measuring 600 gives a natural height of 700, capped to 627.
    // The cut is 73, so the 653-point label scrolls in a 580-point view, and the buttons run from
    // 581 to 625, still inside the card.
    const CGFloat height = std::min(natural, screenHeight_ - kScreenClearance);
    auto card = makeCard(height);
    auto titleView = addMeasuredTitle(card, title, 18, scaled(53) + h, natural - height);
    auto line = addSeparator(card, MaxHigh(titleView));
    addTwoButtons(card, MaxHigh(line), left, right, Action::Right);
}

void ZVShowBoxView::initWithDetail(const std::optional<std::string>& detail,
                                   const std::optional<std::string>& left,
                                   const std::optional<std::string>& right) {
    beginBox();
    // The height is fixed, not measured. At 375 the rows add up exactly: title to 32, detail from
    // 47 to 87, line from 111 to 112, buttons to 156. A longer detail wraps but gets no more than
    // its 40 points.
    auto card = makeCard(scaled(156));
    const CGFloat cw = Width(card);
    auto title = addLabel(card, CGRectMake(scaled(20), scaled(15), cw - scaled(40), scaled(17)),
                          kNoticeTitle, 17, kTitleColor, 1);
    auto text = addLabel(
        card, CGRectMake(scaled(10), MaxHigh(title) + scaled(15), cw - scaled(20), scaled(40)),
        detail, 15, kDetailColor, 0);
    auto line = addSeparator(card, MaxHigh(text) + scaled(24));
    addTwoButtons(card, MaxHigh(line), left, right, Action::Right);
}

void ZVShowBoxView::initWithTitle(const std::optional<std::string>& title,
                                  const std::optional<std::string>& button) {
    beginBox();
    const CGFloat h = stringWithStirng(title, scaled(17), scaled(230));
    const CGFloat natural = scaled(75) + h;
    const CGFloat height = std::min(natural, screenHeight_ - kScreenClearance);
    auto card = makeCard(height);
    auto titleView = addMeasuredTitle(card, title, 17, scaled(33) + h, natural - height);
    auto line = addSeparator(card, MaxHigh(titleView));
    // The row reaches past the card's bottom (3 points at 375) and is
    // clipped there, as it always has been.
    addOneButton(card, MaxHigh(line), button);
}

void ZVShowBoxView::initWithtitle(const std::optional<std::string>& title,
                                  const std::optional<std::string>& detail,
                                  const std::optional<std::string>& button) {
    beginBox();
    // Both texts are limited to one line, so nothing needs measuring. At 375 the button ends at
    // 155, one point above the card's bottom.
    auto card = makeCard(scaled(156));
    const CGFloat cw = Width(card);
    auto titleLabel =
        addLabel(card, CGRectMake(scaled(20), scaled(30), cw - scaled(40), scaled(17)), title, 17,
                 kTitleColor, 1);
    auto text = addLabel(
        card, CGRectMake(scaled(10), MaxHigh(titleLabel) + scaled(24), cw - scaled(20), scaled(15)),
        detail, 15, kDetailColor, 1);
    auto line = addSeparator(card, MaxHigh(text) + scaled(24));
    addOneButton(card, MaxHigh(line), button);
}

void ZVShowBoxView::initWithDetailleft(const std::optional<std::string>& left,
                                       const std::optional<std::string>& right) {
    beginBox();
    auto card = makeCard(scaled(156));
    const CGFloat cw = Width(card);
    auto title = addLabel(card, CGRectMake(scaled(20), scaled(30), cw - scaled(40), scaled(17)),
                          kReplyTitle, 17, kTitleColor, 1);
    auto text = addLabel(
        card, CGRectMake(scaled(15), MaxHigh(title) + scaled(10), cw - scaled(30), scaled(40)),
        kFriendAccepted, 15, kDetailColor, 2);
    auto line = addSeparator(card, MaxHigh(text) + scaled(14));
    addTwoButtons(card, MaxHigh(line), left, right, Action::Right);
}

void ZVShowBoxView::initWithMsgTextFile() {
    beginBox();
    auto card = makeCard(scaled(162));
    const CGFloat cw = Width(card);
    auto title = addLabel(card, CGRectMake(scaled(20), scaled(20), cw - scaled(40), scaled(17)),
                          kReplyTitle, 17, kTitleColor, 1);
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(
        CGRectMake(scaled(16), MaxHigh(title) + scaled(27), scaled(238), scaled(34)));
    textFileld_->setPlaceholder("");
    textFileld_->layer()->setMasksToBounds(true);
    textFileld_->layer()->setCornerRadius(scaled(10));
    textFileld_->layer()->setBorderWidth(kLine);
    textFileld_->layer()->setBorderColor(ColorWithHexString(kLineColor).CGColor());
    textFileld_->setTintColor(ColorWithHexString(kCaretColor));
    card->addSubview(textFileld_);
    auto line = addSeparator(card, MaxHigh(textFileld_) + scaled(19));
    // The left button still goes through leftAction to block_; only the right one reads the field.
    addTwoButtons(card, MaxHigh(line), kCancel, kConfirm, Action::TextField);
}

void ZVShowBoxView::finish(Action action, const std::string& value) {
    // The closure may drop the caller's last reference; the box stays alive
    // until it has taken itself off the screen.
    auto self = std::static_pointer_cast<ZVShowBoxView>(shared_from_this());
    // Left and Right share block_, and the value passed tells them apart. With no closure set, the
    // box still closes.
    const Block& callback = action == Action::TextField ? textFilelBlock_ : block_;
    if (callback) {
        // Calling setBlock from inside the closure would otherwise destroy the function object
        // while it is running.
        const Block run = callback;  // the closure may replace itself
        run(value);
    }
    removeFromSuperview();
}

void ZVShowBoxView::leftAction() {
    finish(Action::Left, kLeft);
}

void ZVShowBoxView::rightAction() {
    finish(Action::Right, kRight);
}

void ZVShowBoxView::textFilelAction() {
    // Without a text field the text counts as empty, so this takes the toast path and never calls
    // a closure.
    const std::string text = textFileld_ ? textFileld_->text() : std::string();
    if (!text.empty()) {
        finish(Action::TextField, text);
        return;
    }
    auto app = UIApplication::existingApplication();
    // With no application or no window the toast is skipped, and the box stays open either way.
    if (app && !app->windows().empty())
        Toast::show(app->windows().front(), kEmptyInput, kEmptyInputToastDuration,
                    ToastPosition::Center);
}
