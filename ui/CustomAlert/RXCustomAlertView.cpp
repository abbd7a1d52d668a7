/*
 * Builds an alert from subviews and constraints, then lays it over the root tab bar controller.
 * initWithTitle stores the texts and builds background, card, labels, hairline and buttons in that
 * order, each part hanging from the one before; show only places the finished view. A tap is
 * turned into an index by the button's place in buttons_ and passed to the action closure. The
 * rounded card is cut by a mask that is remade on each layout pass.
 */
#include "ui/CustomAlert/RXCustomAlertView.h"

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "Kits/ConstraintMaker/ConstraintMaker.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

namespace {
bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}
UIColor lineColor() {
    return UIColor::colorWithRed(217 / 255.0, 217 / 255.0, 217 / 255.0, 1);
}
}  // namespace

RXCustomAlertView& RXCustomAlertView::initWithTitle(std::optional<std::string> title,
                                                    std::optional<std::string> message,
                                                    std::vector<std::string> actions) {
    // The texts must be stored before initializeSubViews runs, because the building steps read
    // them from the members.
    init();
    title_ = std::move(title);
    message_ = std::move(message);
    actionTitles_ = std::move(actions);
    initializeSubViews();
    return *this;
}

void RXCustomAlertView::initializeSubViews() {
    // The background goes in first so that the card is drawn above it.
    initializeBGView();
    initializeContentView();
}

Ref<UIView> RXCustomAlertView::selfView() {
    // shared_from_this needs an object already owned by a shared pointer, so the alert must be
    // created through one and not on the stack.
    return std::static_pointer_cast<UIView>(shared_from_this());
}

void RXCustomAlertView::initializeBGView() {
    const Ref<UIView> me = selfView();
    bgView_ = alloc<UIView>();
    bgView_->init();
    bgView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    // A view joins the tree before its constraints are made, here and below, because both ends of
    // a constraint need a common ancestor.
    addSubview(bgView_);
    kits::makeConstraints(bgView_, [&](kits::ConstraintMaker& m) { m.edges.equalTo(me); });
}

void RXCustomAlertView::initializeContentView() {
    contentView_ = alloc<UIView>();
    contentView_->init();
    contentView_->setBackgroundColor(UIColor::whiteColor());
    addSubview(contentView_);
    // One tenth of the screen width, taken as a single-precision constant.
    const CGFloat margin = static_cast<double>(0.1f) * UIScreen::mainScreen()->bounds().size.width;
    const Ref<UIView> me = selfView();
    // No height is set here: it follows from the chain of constraints between the card's top and
    // bottom. With title, message and buttons it is 15 + 12.5 + 12.5 + 0.5 + 39 = 79.5 points plus
    // the heights of the two labels. On a screen 320 points wide the margins are about 32 each,
    // leaving a card of about 256.
    kits::makeConstraints(contentView_, [&](kits::ConstraintMaker& m) {
        m.left.equalTo(kits::mas_left(me)).offset(margin);
        m.right.equalTo(kits::mas_right(me)).offset(-margin);
        m.centerY.equalTo(kits::mas_centerY(me));
    });
    initializeContentComponentsView();
}

void RXCustomAlertView::initializeContentComponentsView() {
    // This return also skips initializeActions, so action titles given without any text produce no
    // buttons. Past this point at least one label exists, which the separator relies on.
    if (isEmpty(title_) && isEmpty(message_)) return;
    const Ref<UIView> card = contentView_;
    Ref<UILabel> titleLabel;
    if (!isEmpty(title_)) {
        titleLabel = alloc<UILabel>();
        titleLabel->init();
        titleLabel->setFont(UIFont::systemFontOfSize(17));
        titleLabel->setTextColor(UIColor::blackColor());
        titleLabel->setTextAlignment(NSTextAlignment::Center);
        titleLabel->setNumberOfLines(1);
        titleLabel->setText(*title_);
        card->addSubview(titleLabel);
        kits::makeConstraints(titleLabel, [&](kits::ConstraintMaker& m) {
            m.top.equalTo(kits::mas_top(card)).offset(kTopInset);
            m.centerX.equalTo(kits::mas_centerX(card));
        });
    }
    Ref<UILabel> messageLabel;
    if (!isEmpty(message_)) {
        messageLabel = alloc<UILabel>();
        messageLabel->init();
        const UIFont font = UIFont::systemFontOfSize(14);
        messageLabel->setFont(font);
        messageLabel->setTextColor(UIColor::blackColor());
        // Zero means no limit on lines; with both sides pinned to the card, a long message wraps
        // and makes the card taller.
        messageLabel->setNumberOfLines(0);
        NSParagraphStyle paragraph;
        paragraph.lineSpacing = kMessageLineSpacing;
        messageLabel->setAttributedText(
            NSAttributedString(*message_, {{NSFontAttributeName, font},
                                           {NSForegroundColorAttributeName, UIColor::blackColor()},
                                           {NSParagraphStyleAttributeName, paragraph}}));
        card->addSubview(messageLabel);
        kits::makeConstraints(messageLabel, [&](kits::ConstraintMaker& m) {
            // titleLabel stays null when there is no title, and the message then takes over its
            // place at the top.
            if (titleLabel)
                m.top.equalTo(kits::mas_bottom(titleLabel)).offset(kGap);
            else
                m.top.equalTo(kits::mas_top(card)).offset(kTopInset);
            m.left.equalTo(kits::mas_left(card)).offset(kSideInset);
            m.right.equalTo(kits::mas_right(card)).offset(-kSideInset);
        });
    }
    auto separator = alloc<UIView>();
    separator->init();
    separator->setBackgroundColor(lineColor());
    card->addSubview(separator);
    // The lowest label present: the message if there is one, otherwise the title. It cannot be
    // null after the check at the top.
    const Ref<UIView> above = messageLabel ? Ref<UIView>(messageLabel) : Ref<UIView>(titleLabel);
    kits::makeConstraints(separator, [&](kits::ConstraintMaker& m) {
        m.height.equalTo(kSeparatorHeight);
        m.left.equalTo(kits::mas_left(card));
        m.right.equalTo(kits::mas_right(card));
        m.top.equalTo(kits::mas_bottom(above)).offset(kGap);
        // Without buttons nothing else closes the card.
        if (actionTitles_.empty()) m.bottom.equalTo(kits::mas_bottom(card));
    });
    initializeActions(separator);
}

// Lays the buttons from left to right, each placed against the one before. The first fixes the
// row's height and closes the card at the bottom; later ones copy its top, bottom and width. With
// no titles the loop does nothing, and the separator has closed the card already.
void RXCustomAlertView::initializeActions(const Ref<UIView>& separator) {
    const Ref<UIView> card = contentView_;
    const auto me = std::static_pointer_cast<RXCustomAlertView>(shared_from_this());
    Ref<UIButton> previousButton;
    Ref<UIView> previousDivider;
    const size_t count = actionTitles_.size();
    for (size_t i = 0; i < count; ++i) {
        // Runs from the second button on, so dividers stand only between buttons, never at the
        // card's edges.
        if (previousButton) {
            auto divider = alloc<UIView>();
            divider->init();
            divider->setBackgroundColor(lineColor());
            card->addSubview(divider);
            kits::makeConstraints(divider, [&](kits::ConstraintMaker& m) {
                m.top.equalTo(kits::mas_top(previousButton));
                m.bottom.equalTo(kits::mas_bottom(previousButton));
                m.left.equalTo(kits::mas_right(previousButton));
                m.width.equalTo(kDividerWidth);
            });
            previousDivider = divider;
        }
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setTitleColor(UIColor::colorWithRed(53 / 255.0, 153 / 255.0, 248 / 255.0, 1),
                              UIControlState::Normal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
        button->setTitle(actionTitles_[i], UIControlState::Normal);
        card->addSubview(button);
        kits::makeConstraints(button, [&](kits::ConstraintMaker& m) {
            // previousDivider is null only for the first button, so previousButton is set whenever
            // this branch is taken.
            if (previousDivider) {
                m.left.equalTo(kits::mas_right(previousDivider));
                m.top.equalTo(kits::mas_top(previousButton));
                m.bottom.equalTo(kits::mas_bottom(previousButton));
                m.width.equalTo(kits::mas_width(previousButton));
            } else {
                m.left.equalTo(kits::mas_left(card));
                m.top.equalTo(kits::mas_bottom(separator));
                m.height.equalTo(kButtonHeight);
                m.bottom.equalTo(kits::mas_bottom(card));
            }
            // Pinning the last button to the right edge is what settles the shared width. Two
            // buttons in a card of 256 points get (256 - 0.5) / 2 = 127.75 each; a single one is
            // pinned on both sides and fills the row.
            if (i == count - 1) m.right.equalTo(kits::mas_right(card));
        });
        button->addTarget(me, &RXCustomAlertView::buttonTapped, UIControlEvents::TouchUpInside);
        // Must stay in step with actionTitles_, as the position here becomes the index reported
        // for a tap.
        buttons_.push_back(button);
        previousButton = button;
    }
}

void RXCustomAlertView::buttonTapped(UIButton* sender) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Matches the button object, not its text, so two buttons with the same title still report
        // different indices. A sender that is not in the list is ignored.
        if (buttons_[i].get() != sender) continue;
        actionClicked(i, sender->titleForState(UIControlState::Normal).value_or(""));
        return;
    }
}

void RXCustomAlertView::actionClicked(uint64_t index, const std::string& title) {
    // Calling an empty std::function would throw, so without a closure the tap has no effect. The
    // closure takes the title first, the reverse of this method's order.
    if (actionBlock_) actionBlock_(title, index);
}

void RXCustomAlertView::dismissSelf() {
    // The subviews and the closure are kept, so an alert that is still owned elsewhere can be
    // shown again.
    removeFromSuperview();
}

void RXCustomAlertView::layoutSubviews() {
    // The base class goes first so that the mask is cut from the card's bounds after that pass.
    UIView::layoutSubviews();
    configureContentViewCorner();
}

void RXCustomAlertView::configureContentViewCorner() {
    // A layout pass can come before initWithTitle has built the card.
    if (!contentView_) return;
    const CGRect bounds = contentView_->bounds();
    auto mask = alloc<CAShapeLayer>();
    // A mask is placed in the coordinates of the layer it masks, hence the bounds and not the
    // frame. It does not follow later size changes, which is why a new one is made each time.
    mask->setFrame(bounds);
    mask->setPath(CGPathCreateWithRoundedRect(bounds, kCornerRadius, kCornerRadius, nullptr));
    contentView_->layer()->setMask(mask);
}

void RXCustomAlertView::show() {
    if (PF_REQUIRE_MAIN("RXCustomAlertView.show")) return;
    setFrame(UIScreen::mainScreen()->bounds());
    // Lets the alert keep covering the tab bar controller's view when that view changes size.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The alert itself stays clear; the dimming comes from bgView_, black at half opacity.
    setBackgroundColor(UIColor::clearColor());
    auto app = UIApplication::existingApplication();
    auto window = app ? app->keyWindow() : nullptr;
    auto tabs = window ? std::dynamic_pointer_cast<UITabBarController>(window->rootViewController())
                       : nullptr;
    // Leaves quietly and reports nothing to the caller; by now the frame and colour have been set,
    // but the alert has not been added anywhere.
    if (!tabs) return;
    const auto me = selfView();
    tabs->view()->addSubview(me);
    tabs->view()->bringSubviewToFront(me);
}
