/*
 * Lays out a settings row with a detail label that is built on first use. withTitleString sets the
 * texts and the one-line position, and BQframeChenga then reshapes the label into a block, so it
 * has to run second: it measures the text already in the label.
 */
#include "modules/me/Views/ZVInformationCell.h"

#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

const Ref<UILabel>& ZVInformationCell::detelLabel() {
    if (detelLabel_) return detelLabel_;
    detelLabel_ = alloc<UILabel>();
    // Starting s(237) from the right edge with a width of s(200), the label ends s(37) short of
    // it.
    detelLabel_->initWithFrame(CGRectMake(zv::screenWidth() - s(237), s(10), s(200), s(21)));
    detelLabel_->setTextAlignment(NSTextAlignment::Right);
    detelLabel_->setFont(UIFont::systemFontOfSize(15));
    detelLabel_->setTextColor(ColorWithHexString("#979899"));
    contentView()->addSubview(detelLabel_);
    return detelLabel_;
}

void ZVInformationCell::withTitleString(const std::optional<std::string>& title,
                                        const std::optional<std::string>& detail, bool hidden) {
    const CGFloat W = zv::screenWidth();
    auto label = detelLabel();
    CGRect frame = label->frame();
    im()->setHidden(hidden);
    // Without the arrow the detail moves 12 to the right, ending 25 from
    // the edge.
    frame.origin.x = hidden ? W - s(225) : W - s(237);
    label->setFrame(frame);
    label->setText(detail.value_or(""));
    titelLabel()->setText(title.value_or(""));
    im()->setImage(UIImage::imageNamed("iconfont-platform"));
    CGRect line = lineview()->frame();
    line.origin.y = s(43) - 1.5;
    lineview()->setFrame(line);
}

void ZVInformationCell::BQframeChenga() {
    const CGFloat W = zv::screenWidth();
    auto label = detelLabel();
    // The text is measured s(5) narrower than the label is wide, so the height leans to the tall
    // side, and 50 more is added below.
    const double h = stringWithStirng(label->text(), s(15), W - s(37));
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignment::Left);
    label->setFrame(CGRectMake(s(16), s(20), W - s(32), h + 50));
    CGRect line = lineview()->frame();
    // The separator follows the label's bottom, which varies with the text.
    line.origin.y = CGRectGetMaxY(label->frame());
    lineview()->setFrame(line);
}
