/*
 * Builds the sheet in one pass and then answers the table's questions about it. Section 0 holds
 * the titles, section 1 the single cancel row, and the header of section 1 is the gap between
 * them. The list's height is computed up front from the same constants that the height callbacks
 * return, so a change to one has to be matched in the other. A tap on the dim and a row selection
 * both end with the sheet removing itself from its parent.
 */
#include "ui/Popup/ZVMoreView.h"

#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Category/UIViewFrame.h"

void ZVMoreViewCell::initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
}

// Sizes the label from the screen's width, not from the cell, using the same factor as the sheet's
// row height. On a screen 414 wide the unit is 1.104 and the label is 56.304 high. A reused cell
// keeps its label and line, and only the text changes.
const Ref<UILabel>& ZVMoreViewCell::nameLabel() {
    if (nameLabel_) return nameLabel_;
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat unit = w / 375.0;
    nameLabel_ = alloc<UILabel>();
    nameLabel_->initWithFrame(CGRectMake(0, 0, w, ZVMoreView::kRowHeight * unit));
    nameLabel_->setTextAlignment(NSTextAlignment::Center);
    nameLabel_->setFont(UIFont::systemFontOfSize(ZVMoreView::kFontSize * unit));
    nameLabel_->setTextColor(ColorWithHexString(ZVMoreView::kTextColor));
    contentView()->addSubview(nameLabel_);
    auto line = alloc<UIView>();
    // Placed in the label's coordinates, one point above its lower edge, so the line stays inside
    // the row.
    line->initWithFrame(CGRectMake(0, High(nameLabel_) - 1, Width(nameLabel_), 1));
    line->setBackgroundColor(ColorWithHexString(ZVMoreView::kLineColor));
    nameLabel_->addSubview(line);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    return nameLabel_;
}

void ZVMoreView::initWithDataArrary(std::vector<std::string> titles, Block block) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Has to be set before the first call of scaled(), which would otherwise use the default of
    // 375 and leave the lengths unscaled.
    screenWidth_ = screen.size.width;
    const CGFloat w = screen.size.width;
    const CGFloat h = screen.size.height;
    initWithFrame(CGRectMake(0, 0, w, h));
    setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    block_ = std::move(block);
    dataAr_ = std::move(titles);

    const CGFloat n = CGFloat(dataAr_.size());
    // Titles, gap and cancel row together. Three titles on a 375 by 667 screen give 153 + 7 + 51 =
    // 211, so the list starts at y = 456 and the tap view above it is 451 high.
    const CGFloat listHeight = scaled(kRowHeight * n + kGapHeight + kRowHeight);
    const CGFloat top = h - listHeight;

    // Requires the sheet to be owned by a Ref already, because shared_from_this needs an existing
    // owner.
    auto self = std::static_pointer_cast<ZVMoreView>(shared_from_this());
    tapView_ = alloc<UIView>();
    tapView_->initWithFrame(CGRectMake(0, 0, w, top - scaled(kDeadStrip)));
    tapView_->setBackgroundColor(UIColor::clearColor());
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVMoreView::tapAction);
    tapView_->addGestureRecognizer(tap);
    addSubview(tapView_);

    table_ = alloc<UITableView>();
    table_->initWithFrame(CGRectMake(0, top, w, listHeight), UITableViewStyle::Plain);
    // Weak references, because the sheet owns the table and strong ones back to it would form a
    // cycle.
    table_->setDelegate(Weak<UITableViewDelegate>(self));
    table_->setDataSource(Weak<UITableViewDataSource>(self));
    table_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table_->registerClassForCellReuseIdentifier(ZVMoreViewCell::classInfo(), kCellIdentifier);

    // A mask is positioned in the coordinates of the layer it clips, so it takes the table's
    // bounds and not its frame.
    const CGRect bounds = table_->bounds();
    auto mask = alloc<CAShapeLayer>();
    mask->setFrame(bounds);
    mask->setPath(UIBezierPath::bezierPathWithRoundedRect(
                      bounds, UIRectCorner(UIRectCornerTopLeft | UIRectCornerTopRight),
                      CGSizeMake(scaled(kCornerRadius), scaled(kCornerRadius)))
                      ->CGPath());
    table_->layer()->setMask(mask);
    addSubview(table_);
}

void ZVMoreView::tapAction() {
    removeFromSuperview();
}

int64_t ZVMoreView::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 0 ? int64_t(dataAr_.size()) : 1;
}

Ref<UITableViewCell> ZVMoreView::cellForRowAtIndexPath(UITableView& table,
                                                       const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVMoreViewCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // Also covers a dequeued cell of another type, since the cast then yields null.
    if (!cell) {
        cell = alloc<ZVMoreViewCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, kCellIdentifier);
    }
    const size_t row = size_t(indexPath.row);
    // A row beyond the titles shows an empty text instead of reading past the end of the list.
    if (indexPath.section == 0)
        cell->nameLabel()->setText(row < dataAr_.size() ? dataAr_[row] : std::string());
    else
        cell->nameLabel()->setText(kCancel);
    return cell;
}

std::optional<CGFloat> ZVMoreView::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return scaled(kRowHeight);
}

std::optional<CGFloat> ZVMoreView::heightForHeaderInSection(UITableView&, int64_t section) {
    return section == 0 ? 0 : scaled(kGapHeight);
}

std::optional<Ref<UIView>> ZVMoreView::viewForHeaderInSection(UITableView&, int64_t section) {
    // A present but null view, which differs from an empty optional: the question is answered, and
    // the answer is that there is no header.
    if (section == 0) return Ref<UIView>();
    auto gap = alloc<UILabel>();
    gap->initWithFrame(CGRectMake(0, 0, screenWidth_, scaled(kGapHeight)));
    gap->setBackgroundColor(ColorWithHexString(kLineColor));
    return Ref<UIView>(gap);
}

void ZVMoreView::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    // Keep the sheet alive through the block and the removal: the window
    // may be its last owner.
    auto self = std::static_pointer_cast<ZVMoreView>(shared_from_this());
    // The cancel row skips the block. For the other rows the block runs first, while the sheet is
    // still in its parent.
    if (indexPath.section == 0 && block_) block_(int32_t(indexPath.row), nullptr);
    removeFromSuperview();
}
