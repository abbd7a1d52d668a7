/*
 * Builds one row of the received list and fills it from a record. The subviews are made once, when
 * the cell is initialised, with zero frames. layoutSubviews then places them from the content
 * view's bounds, and fillWithRModel overwrites all three texts, so a reused cell keeps nothing of
 * the record it showed before.
 */
#include "modules/money/Screens/KBRedRecordTableViewCell.h"

#include "UIKit/Text/UIFont.h"
#include "app/Tools/ZVDateTools.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "ui/Category/UIColorHex.h"

namespace {
Ref<UILabel> rowLabel(UIFont font, const char* color, const std::string& text) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setTextColor(ColorWithHexString(color));
    l->setText(text);
    return l;
}
}  // namespace

void KBRedRecordTableViewCell::initWithStyle(UITableViewCellStyle style,
                                             const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    cofigUI();
}

void KBRedRecordTableViewCell::cofigUI() {
    // The sample texts given to the name and amount labels only stand until fillWithRModel
    // replaces them.
    nameLabel_ = rowLabel(UIFont::boldSystemFontOfSize(17), "#333333", "xxxx的红包");
    contentView()->addSubview(nameLabel_);
    timeLabel_ = rowLabel(UIFont::systemFontOfSize(14), "#999999", "");
    contentView()->addSubview(timeLabel_);
    moneyLabel_ = rowLabel(UIFont::systemFontOfSize(16), "#333333", "恭喜发财");
    moneyLabel_->setTextAlignment(NSTextAlignment::Center);
    contentView()->addSubview(moneyLabel_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectZero);
    lineView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    contentView()->addSubview(lineView_);
}

void KBRedRecordTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    nameLabel_->setFrame(CGRectMake(10, 12, 200, 15));
    // Measured from the bottom edge: in a row 60 points high the time starts at 60 - 13 - 12 = 35.
    timeLabel_->setFrame(CGRectMake(10, b.size.height - 13 - 12, 200, 12));
    // The name ends at 10 + 200 = 210, so content 375 points wide leaves 375 - 10 - 210 = 155 for
    // the amount. The clamp keeps the width from going negative on narrow content.
    const CGFloat moneyX = CGRectGetMaxX(nameLabel_->frame());
    moneyLabel_->setFrame(
        CGRectMake(moneyX, 12, std::max<CGFloat>(0, b.size.width - 10 - moneyX), 15));
    lineView_->setFrame(
        CGRectMake(74, b.size.height - 1, std::max<CGFloat>(0, b.size.width - 74), 1));
}

void KBRedRecordTableViewCell::fillWithRModel(
    const KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel& model) {
    timeLabel_->setText(kb_formattedRechargeTimeStringForTimeInterval(model.receiveTime));
    nameLabel_->setText(model.userName);
    // Printed from cents: a float cannot hold the cent of a large amount.
    // A received amount below zero reads as a missing one.
    const int64_t cents = model.amount && *model.amount > 0 ? *model.amount : 0;
    moneyLabel_->setText(kb_moneyTwoDecimals(cents) + "元");
}
