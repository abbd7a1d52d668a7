/*
 * Shows one record with four labels that are made once and refilled for each item. Setup creates
 * the labels, layout places them from the content view's current size, and filling changes text
 * only, so layout and filling may come in either order. Both use the labels without a check, so
 * setup has to run before them.
 */
#include "modules/plans/Screens/KBPlanTableViewCell.h"

#include "Foundation/NSAttributedString.h"
#include "UIKit/Text/UIFont.h"
#include "ui/Category/UIColorHex.h"

namespace {
Ref<UILabel> label(const UIFont& font, const char* color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setTextColor(ColorWithHexString(color));
    return l;
}
}  // namespace

void KBPlanTableViewCell::initWithStyle(UITableViewCellStyle style,
                                        const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    title_ = label(UIFont::boldSystemFontOfSize(17), "#999999");
    open_ = label(UIFont::boldSystemFontOfSize(14), "#333333");
    prediction_ = label(UIFont::systemFontOfSize(14), "#333333");
    prize_ = label(UIFont::systemFontOfSize(18), "#999999");
    prize_->setTextAlignment(NSTextAlignment::Right);
    for (const auto& l : {title_, open_, prediction_, prize_}) contentView()->addSubview(l);
}

void KBPlanTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    title_->setFrame(CGRectMake(10, 5, b.size.width - 20, 20));
    open_->setFrame(CGRectMake(10, 5 + 20 + 10, 200, 15));
    prediction_->setFrame(CGRectMake(10, 5 + 20 + 10 + 15 + 10, 200, 15));
    // Tied to the right edge and centred in height: in a row 100 high it starts at (100 - 18) / 2
    // = 41.
    prize_->setFrame(CGRectMake(b.size.width - 10 - 200, (b.size.height - 18) / 2, 200, 18));
}

// Writes all four labels on every call, so a reused cell keeps nothing of the item it showed
// before.
void KBPlanTableViewCell::fillModel(const KBPlanNowIssueItemMode& item) {
    // Absent fields read as empty text, never as a placeholder word.
    NSMutableAttributedString title(
        "[" + item.gameName.value_or("") + "]",
        {{NSFontAttributeName, UIFont::boldSystemFontOfSize(17)},
         {NSForegroundColorAttributeName, ColorWithHexString("#999999")}});
    title.appendAttributedString(
        NSAttributedString(item.issue.value_or("") + "期",
                           {{NSFontAttributeName, UIFont::boldSystemFontOfSize(14)},
                            {NSForegroundColorAttributeName, ColorWithHexString("#999999")}}));
    // An attributed text is needed because the game is set in size 17 and the issue in 14 within
    // one label.
    title_->setAttributedText(title);
    open_->setText("开奖内容 " + item.openNumber.value_or(""));
    prediction_->setText("预测内容 " + item.predictionResult.value_or(""));
    prize_->setText(isPrizeStr(item.isPrize));
}
