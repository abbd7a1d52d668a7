/*
 * Lays out a list of text lines in a rounded box with a reply button and makes the view as tall as
 * the text needs. init builds the table and the button without a final size, so the layout is
 * complete only after reloadViewWithData has measured the lines, set the frames and reloaded the
 * table. The measured heights stay in dataAr_, which the table callbacks read for both the row and
 * its label. A tap on the button opens a text prompt, and its answer goes to block_.
 */
#include "modules/friends/Views/ZVFriendMsgView.h"

#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

// Built on first use, so a reused cell keeps its one label. The cell's grey background and the
// missing selection style are set here too, and a cell gets them only once this has been called.
// The height given here is provisional: cellForRowAtIndexPath replaces it with the measured one.
const Ref<UILabel>& ZVFriendMsgViewCell::dataLabels() {
    if (!dataLabels_) {
        dataLabels_ = alloc<UILabel>();
        dataLabels_->initWithFrame(CGRectMake(s(15), s(8), s(ZVFriendMsgView::kLineWidth), s(23)));
        dataLabels_->setFont(UIFont::systemFontOfSize(s(14)));
        dataLabels_->setTextColor(ColorWithHexString("#999999"));
        dataLabels_->setNumberOfLines(0);
        contentView()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
        setSelectionStyle(UITableViewCellSelectionStyle::None);
        contentView()->addSubview(dataLabels_);
    }
    return dataLabels_;
}

void ZVFriendMsgView::init() {
    const CGFloat W = zv::screenWidth();
    UIView::initWithFrame(CGRectMake(0, 0, W, 0));
    setBackgroundColor(UIColor::whiteColor());
    auto self = std::static_pointer_cast<ZVFriendMsgView>(shared_from_this());
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(s(21), s(15), W - s(42), 0), UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setClipsToBounds(true);
    myTableView_->layer()->setCornerRadius(s(6));
    // The table is owned by this view, so it gets weak references back; strong ones would keep
    // both alive.
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVFriendMsgViewCell::classInfo(),
                                                      ZVFriendMsgViewCell::kIdentifier);
    addSubview(myTableView_);
    bu_ = UIButton::buttonWithType(UIButtonType::Custom);
    bu_->setBackgroundColor(UIColor::whiteColor());
    bu_->setTitle("回复", UIControlState::Normal);
    bu_->titleLabel()->setFont(UIFont::systemFontOfSize(s(13)));
    bu_->setTitleColor(ColorWithHexString("#323233"), UIControlState::Normal);
    bu_->layer()->setCornerRadius(s(3));
    bu_->setClipsToBounds(true);
    bu_->addTarget(self, &ZVFriendMsgView::tapAction, UIControlEvents::TouchUpInside);
    addSubview(bu_);
}

// Each line takes s(23), or its wrapped height plus s(10) when it is wider than kLineWidth on one
// line. In unscaled units, two short lines give 46, then 54 with the extra 8; the table becomes 99
// high, the view 129, the button starts at 76, and 137 is returned, 8 more than the view's own
// height.
double ZVFriendMsgView::reloadViewWithData(const std::vector<std::string>& lines) {
    dataAr_.clear();
    double total = 0;
    for (const auto& line : lines) {
        ZVMsgModel m{line, s(23)};
        if (textWidthWithStirng(line, s(14), s(20)) > s(kLineWidth))
            m.hi = stringWithStirng(line, s(14), s(kLineWidth)) + s(10);
        total += m.hi;
        dataAr_.push_back(std::move(m));
    }
    total += s(8);
    CGRect f = frame();
    f.size.height = total + s(75);
    setFrame(f);
    CGRect t = myTableView_->frame();
    t.size.height = total + s(45);
    myTableView_->setFrame(t);
    // Placed from the view's bottom right corner, which puts the button inside the grey box: it
    // ends s(8) above the table's lower edge.
    bu_->setFrame(CGRectMake(f.size.width - s(91), f.size.height - s(53), s(60), s(30)));
    myTableView_->reloadData();
    return total + s(83);
}

void ZVFriendMsgView::tapAction() {
    auto box = alloc<ZVShowBoxView>();
    box->initWithMsgTextFile();
    // The prompt can outlive this view, so its callback holds a weak reference and drops the reply
    // once the view is gone.
    const Weak<ZVFriendMsgView> weak =
        std::static_pointer_cast<ZVFriendMsgView>(shared_from_this());
    box->setTextFilelBlock([weak](const std::string& text) {
        auto self = weak.lock();
        if (self && self->block_) self->block_(text);
    });
    auto app = UIApplication::existingApplication();
    if (app && !app->windows().empty()) app->windows().front()->addSubview(box);
}

int64_t ZVFriendMsgView::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVFriendMsgView::cellForRowAtIndexPath(UITableView& table,
                                                            const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVFriendMsgViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVFriendMsgViewCell::kIdentifier));
    // The index is not checked: dataAr_ must still be the list the table was last reloaded with.
    const auto& m = dataAr_[size_t(indexPath.row)];
    cell->dataLabels()->setText(m.str);
    CGRect f = cell->dataLabels()->frame();
    f.size.height = m.hi;
    cell->dataLabels()->setFrame(f);
    return cell;
}

std::optional<CGFloat> ZVFriendMsgView::heightForRowAtIndexPath(UITableView&,
                                                                const NSIndexPath& indexPath) {
    return dataAr_[size_t(indexPath.row)].hi;
}
