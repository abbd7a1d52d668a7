/*
 * Sets up the fixed look of three list views and keeps the unread badge in step with its count.
 * Sizes are design values passed through one scaling helper, which reads the main screen's width
 * at each call. Frames are computed at initialisation, while the badge width is set again whenever
 * a positive number arrives.
 */
#include "ui/Labels/ZVListLabels.h"

#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Category/UIViewFrame.h"

namespace {
// A design size for a 375-point screen, on this screen.
CGFloat scaled(CGFloat n) {
    // On a 390-point screen a design size of 15 becomes 15.6.
    return n * UIScreen::mainScreen()->bounds().size.width / 375.0;
}
}  // namespace

void ZVNumberLabel::initWithFrame(CGRect frame) {
    UILabel::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#EB3324"));
    setTextColor(UIColor::whiteColor());
    setTextAlignment(NSTextAlignment::Center);
    setFont(UIFont::systemFontOfSize(scaled(15)));
    layer()->setCornerRadius(scaled(10));
    // The corner radius rounds the background; clipping keeps the rest of the content inside the
    // same shape.
    setClipsToBounds(true);
}

void ZVNumberLabel::setNumber(const std::optional<std::string>& number) {
    // Hiding first means that each early return below leaves the badge hidden.
    setAlpha(0);
    // Judge the helper by its use, not its name: a true result lets the string be read below.
    if (!handleStringIsNull(number)) return;
    const int64_t n = integerValue(*number);
    if (n <= 0) return;
    setAlpha(1);
    const CGFloat width = n <= 9 ? 20 : (n <= 99 ? 27 : 35);
    setMj_w(weakFrom(this).lock(), scaled(width));
    // Up to 99 the string is shown as it was given, not printed again from n.
    setText(n > 99 ? std::string("99+") : *number);
}

void ZVSectionTitleView::sectionHeaderViewWith(const Ref<UITableView>& tableView) {
    if (tableView) {
        // The table must know the class before it can create headers for this identifier.
        tableView->registerClassForHeaderFooterViewReuseIdentifier(ZVSectionTitleView::classInfo(),
                                                                   kZVSectionTitleViewIdentifier);
    }
}

void ZVSectionTitleView::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    UITableViewHeaderFooterView::initWithReuseIdentifier(reuseIdentifier);
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    auto background = alloc<UIView>();
    background->initWithFrame(CGRectMake(0, 0, w, scaled(24)));
    background->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    contentView()->addSubview(background);

    titleLabel_ = alloc<UILabel>();
    // Starting at 15 and taking 30 off the width leaves equal side margins: 345 points of text on
    // a 375-point screen.
    titleLabel_->initWithFrame(CGRectMake(scaled(15), 0, w - scaled(30), scaled(24)));
    titleLabel_->setFont(UIFont::systemFontOfSize(scaled(15)));
    titleLabel_->setTextColor(ColorWithHexString("#A9A9AE"));
    background->addSubview(titleLabel_);
}

void ZVListBottomNumberLa::init() {
    // The frame is set here, so the caller supplies just the text.
    UILabel::initWithFrame(
        CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, scaled(63)));
    setTextAlignment(NSTextAlignment::Center);
    setFont(UIFont::systemFontOfSize(scaled(13)));
    setTextColor(ColorWithHexString("#999999"));
}
