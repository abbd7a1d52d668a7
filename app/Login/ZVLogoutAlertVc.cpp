/*
 * Builds the sign-out confirmation card in code when its view loads and wires its two buttons to
 * the handlers below. One handler only dismisses the sheet; the other hands over to the login
 * screen's static sign-out, which ends by replacing the window's root. No sign-out state is kept
 * here.
 */
#include "app/Login/ZVLogoutAlertVc.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "app/Login/ZVLoginVc.h"
#include "ui/Category/UIColorHex.h"

void ZVLogoutAlertVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(UIColor::clearColor());
    auto card = alloc<UIView>();
    card->init();
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(kCornerRadius);
    card->setClipsToBounds(true);
    card->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(card);
    // The superview now owns the card, so the weak reference stays valid while the card is in the
    // view tree.
    cv_ = card;

    auto question = alloc<UILabel>();
    question->init();
    question->setText(kQuestion);
    question->setTextAlignment(NSTextAlignment::Center);
    question->setFont(UIFont::systemFontOfSize(15));
    question->setTextColor(ColorWithHexString("#86878B"));
    question->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(question);

    const auto self = std::static_pointer_cast<ZVLogoutAlertVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    auto makeButton = [&](const char* title, const UIColor& color) {
        auto b = UIButton::buttonWithType(UIButtonType::Custom);
        b->setTitle(title, UIControlState::Normal);
        b->setTitleColor(color, UIControlState::Normal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        b->setTranslatesAutoresizingMaskIntoConstraints(false);
        card->addSubview(b);
        return b;
    };
    auto logoutButton = makeButton(kLogoutTitle, ColorWithHexString("#EB3324"));
    logoutButton->addTarget(self, &ZVLogoutAlertVc::logout, UIControlEvents::TouchUpInside);
    auto cancelButton = makeButton(kCancelTitle, ColorWithHexString("#323233"));
    cancelButton->addTarget(self, &ZVLogoutAlertVc::cancel, UIControlEvents::TouchUpInside);

    const std::map<std::string, Ref<UIView>> views{
        {"cv", card}, {"q", question}, {"o", logoutButton}, {"c", cancelButton}};
    // The card fills the view less 10 points a side, while its content is stacked from the top:
    // 12+30+4+50+4+50 = 150 points. The view therefore needs a height of at least 170, or the
    // clipping card cuts off the cancel button.
    for (const char* format : {"H:|-10-[cv]-10-|", "V:|-10-[cv]-10-|", "H:|[q]|", "H:|[o]|",
                               "H:|[c]|", "V:|-12-[q(==30)]-4-[o(==50)]-4-[c(==50)]"})
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

void ZVLogoutAlertVc::cancel(UIButton*) {
    dismissViewControllerAnimated(true);
}

// The sheet is not dismissed here: it stays up during the request, and remains if the service
// refuses.
void ZVLogoutAlertVc::logout(UIButton*) {
    ZVLoginVc::userLogout();
}
