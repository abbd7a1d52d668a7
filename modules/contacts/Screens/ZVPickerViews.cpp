/*
 * Builds the picker's views and turns taps and edits into strings for the blocks their owner has
 * set. Records go into the header through relaodDataWith, which refills the avatars and moves the
 * search field; avatar taps come out as an index and edits as the field's text, and the header's
 * own records stay as they are until the next relaodDataWith. The bar, header and strip make their
 * subviews in initWithFrame, which has to run before their other methods use them. The two cells
 * make theirs on first use.
 */
#include "modules/contacts/Screens/ZVPickerViews.h"

#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "ui/Category/UIColorHex.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

namespace {
// Gives a Ref that shares ownership with the ones that already exist, for use as a target or
// delegate. The view must already be owned by a Ref, as one from alloc is; shared_from_this()
// throws otherwise, for example in a constructor.
template <class T>
Ref<T> selfOf(T* view) {
    return std::static_pointer_cast<T>(
        std::static_pointer_cast<NSObject>(view->shared_from_this()));
}
}  // namespace

// ---- the bar ----

void ZVNewGroupBottomView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, 0, frame.size.width, 1));
    line->setBackgroundColor(ColorWithHexString("#F7F7F7"));
    addSubview(line);
    nameLabel_ = alloc<UILabel>();
    nameLabel_->initWithFrame(CGRectMake(s(15), 0, s(260), frame.size.height));
    nameLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    nameLabel_->setTextColor(ColorWithHexString("#A1A1A3"));
    addSubview(nameLabel_);
    bu_ = UIButton::buttonWithType(UIButtonType::Custom);
    // Before scaling, the button starts 108 from the right edge and is 99 wide, which leaves a
    // margin of 9.
    bu_->setFrame(CGRectMake(frame.size.width - s(108), s(7), s(99), s(34)));
    bu_->setTitle("确认", UIControlState::Normal);
    bu_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    bu_->titleLabel()->setFont(UIFont::systemFontOfSize(s(14)));
    bu_->setBackgroundColor(ColorWithHexString("#57BD6A"));
    bu_->layer()->setCornerRadius(2);
    bu_->addTarget(selfOf(this), &ZVNewGroupBottomView::buTapped, UIControlEvents::TouchUpInside);
    addSubview(bu_);
}

void ZVNewGroupBottomView::buTapped() {
    // The string is empty because the bar knows nothing of the selection; the owner takes it from
    // its own state.
    if (block_) block_("");
}

// ---- the row ----

const Ref<UIButton>& ZVNewGroupCell::chooseBu() {
    if (!chooseBu_) {
        chooseBu_ = UIButton::buttonWithType(UIButtonType::Custom);
        // Placed from the screen's width, not the cell's: 35 in and 20 wide leaves 15 at the
        // right. The radius of 10 is half the side, which makes the mark round.
        chooseBu_->setFrame(CGRectMake(zv::screenWidth() - s(35), s(18), s(20), s(20)));
        chooseBu_->layer()->setCornerRadius(s(10));
        chooseBu_->setUserInteractionEnabled(false);
        contentView()->addSubview(chooseBu_);
    }
    return chooseBu_;
}

void ZVNewGroupCell::setMark(const std::string& image) {
    // The name is kept beside the image so that markImage() can report it. Changes to the mark go
    // through here, or the two would disagree.
    markImage_ = image;
    chooseBu()->setImage(UIImage::imageNamed(image), UIControlState::Normal);
}

void ZVNewGroupCell::reloadDataWithModel(const Ref<ZVFriendListModel>& model) {
    setModel(model);
    if (!model) return;
    setMark(model->isSelected == "1" ? "icon_bu_selected" : "icon_bu_noSelected");
    // Rows are reused, so the grey left by an earlier "noChoose" record has to be cleared before
    // this one is judged.
    chooseBu()->setBackgroundColor(UIColor::clearColor());
    // Comes after the selected mark on purpose: a record with both isSelected "1" and noChoose "1"
    // ends up with "icon_noEid_Friend".
    if (model->noChoose == "1") {
        chooseBu()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
        setMark("icon_noEid_Friend");
    }
}

void ZVNewGroupCell::setChatTurnGroupModel(const Ref<ZVGroupListModel>& model) {
    if (!model) return;
    setMark(model->isSelected == "1" ? "icon_bu_selected" : "icon_bu_noSelected");
    // The same cell class also shows friends, whose "noChoose" case paints this background; groups
    // have no such case, so it is only reset.
    chooseBu()->setBackgroundColor(UIColor::clearColor());
    setGroupModel(model);
}

// ---- the header ----

const Ref<ZVUserHeaderView>& ZVGroupChooseCell::itemView() {
    if (!itemView_) {
        itemView_ = alloc<ZVUserHeaderView>();
        itemView_->initWithFrame(CGRectMake(0, 0, s(43), s(43)));
        itemView_->setFont(UIFont::systemFontOfSize(s(12)));
        contentView()->addSubview(itemView_);
        badge_ = alloc<UIImageView>();
        // The badge runs from 30 to 46 across an avatar 43 wide and starts 1 above it, so it
        // overhangs the corner by 3. It is added after the avatar in order to draw over it.
        badge_->initWithFrame(CGRectMake(s(30), -s(1), s(16), s(16)));
        badge_->setImage(UIImage::imageNamed("icon_bu_close"));
        contentView()->addSubview(badge_);
    }
    return itemView_;
}

void ZVNewGroupHeaderView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    const CGFloat W = zv::screenWidth();
    auto self = selfOf(this);
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(s(43), s(43)));
    layout->setMinimumInteritemSpacing(s(5));
    layout->setMinimumLineSpacing(s(5));
    layout->setSectionInset(UIEdgeInsetsMake(s(5), s(5), s(5), s(1)));
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    myCollectionView_ = alloc<UICollectionView>();
    // The avatars get the left half of the screen, ending about 1 short of its middle.
    myCollectionView_->initWithFrame(CGRectMake(s(10), 0, W / 2 - s(11), frame.size.height),
                                     layout);
    myCollectionView_->setBackgroundColor(UIColor::whiteColor());
    myCollectionView_->registerClass(ZVGroupChooseCell::classInfo(),
                                     ZVGroupChooseCell::kIdentifier);
    // The header owns the collection view, so the references back to the header are weak; strong
    // ones would keep both alive for good.
    myCollectionView_->setDataSource(Weak<UICollectionViewDataSource>(self));
    myCollectionView_->setDelegate(Weak<UICollectionViewDelegate>(self));
    addSubview(myCollectionView_);

    textFileld_ = alloc<UITextField>();
    // With nothing chosen the field spans the full width, lying over the collection view;
    // relaodDataWith narrows it as avatars appear.
    textFileld_->initWithFrame(CGRectMake(s(15), 0, W - s(30), frame.size.height));
    textFileld_->setPlaceholder("搜索");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    addSubview(textFileld_);

    closeIcon_ = alloc<UIImageView>();
    closeIcon_->initWithFrame(
        CGRectMake(frame.size.width - s(30), frame.size.height / 2 - s(8), s(16), s(16)));
    closeIcon_->setImage(UIImage::imageNamed("icon_Me_close"));
    closeIcon_->setHidden(true);
    // Image views ignore touches by default in UIKit, so without this the tap below would not
    // arrive.
    closeIcon_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVNewGroupHeaderView::closeTapped);
    closeIcon_->addGestureRecognizer(tap);
    addSubview(closeIcon_);
}

void ZVNewGroupHeaderView::relaodDataWith(const std::vector<Ref<RXJSONModel>>& records,
                                          bool isGroup) {
    dataAr_ = records;
    isGroup_ = isGroup;
    myCollectionView_->reloadData();
    const CGFloat W = zv::screenWidth();
    const CGFloat H = frame().size.height;
    const auto n = CGFloat(dataAr_.size());
    if (dataAr_.size() <= 3) {
        // Up to three avatars push the field right by 50 each while its right end stays 15 from
        // the edge. With two, before scaling, it starts at 15 + 100 = 115 and is W - 130 wide.
        textFileld_->setFrame(CGRectMake(s(15) + s(50) * n, 0, W - s(50) * n - s(30), H));
        return;
    }
    const CGFloat half = frame().size.width / 2;
    // From four on, the field stays in the right half. When the header is as wide as the screen it
    // ends about 31 from the edge, just clear of the close icon, which starts 30 from it.
    textFileld_->setFrame(
        CGRectMake(CGRectGetMaxX(myCollectionView_->frame()) + s(10), 0, half - s(40), H));
    // Scrolls the newest avatar into view. Each takes 48 (43 plus a gap of 5), so with a frame 375
    // wide, no scaling and five records the offset is 240 - 177.5 = 62.5.
    myCollectionView_->setContentOffset(CGPointMake(s(48) * n - (half - s(10)), 0), true);
}

int64_t ZVNewGroupHeaderView::numberOfItemsInSection(UICollectionView&, int64_t) {
    return int64_t(dataAr_.size());
}

Ref<UICollectionViewCell> ZVNewGroupHeaderView::cellForItemAtIndexPath(
    UICollectionView& view, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVGroupChooseCell>(
        view.dequeueReusableCellWithReuseIdentifier(ZVGroupChooseCell::kIdentifier, indexPath));
    const auto& record = dataAr_[size_t(indexPath.item())];
    // The record's own type picks the branch, not the isGroup flag.
    if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(record)) {
        cell->itemView()->relaodDataWith(g->group_name, g->group_id);
    } else if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(record)) {
        // A missing alias and an empty one are treated alike: the user name is shown instead.
        const std::string alias = f->user_alias.value_or("");
        cell->itemView()->relaodDataWith(alias.empty() ? f->user_name.value_or("") : alias,
                                         f->user_id);
    }
    return cell;
}

void ZVNewGroupHeaderView::didSelectItemAtIndexPath(UICollectionView&,
                                                    const NSIndexPath& indexPath) {
    if (block_) block_(std::to_string(indexPath.item()));
}

std::optional<bool> ZVNewGroupHeaderView::shouldChangeCharactersInRange(UITextField& field,
                                                                        NSRange range,
                                                                        const std::string& string) {
    const std::string& text = field.text();
    const uint64_t units = utf16Length(text);
    // The lengths are unsigned, so a range beyond the text would make the subtraction for the tail
    // wrap to a huge number. Such an edit is refused and the text stays.
    if (range.location > units || range.location + range.length > units) return false;
    // Joins what lies before the range, the new string and what lies after it. Replacing location
    // 1, length 2 of "abcd" with "X" gives "aXd".
    std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    edited = zvcontacts::prefixUnits(edited, 30);
    field.setText(edited);
    if (textFilelBlock_) {
        closeIcon_->setHidden(false);
        textFilelBlock_(edited);
    }
    // The edited text is already in the field; returning true would have the field apply the same
    // edit again.
    return false;
}

// Setting the text from code doesn't call the field's delegate in UIKit, so the owner is told
// here. It gets kCleared, while an edit that deletes the last character reports "", so it can tell
// the two apart.
void ZVNewGroupHeaderView::closeTapped() {
    textFileld_->setText("");
    closeIcon_->setHidden(true);
    if (textFilelBlock_) textFilelBlock_(kCleared);
}

// ---- the mute-all strip ----

void ZVGroupMiniHeaderView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    // The second line starts at height - 1, which keeps all of its thickness of 1 inside the
    // strip.
    for (CGFloat y : {CGFloat(0), frame.size.height - 1}) {
        auto line = alloc<UIView>();
        line->initWithFrame(CGRectMake(0, y, frame.size.width, 1));
        line->setBackgroundColor(ColorWithHexString("#F5F5F9"));
        addSubview(line);
    }
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(20), 0, s(150), frame.size.height));
    label->setText("全部禁言");
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#323233"));
    addSubview(label);
    switch_ = alloc<UISwitch>();
    switch_->initWithFrame(CGRectMake(frame.size.width - s(15) - s(47), s(9), s(47), s(25)));
    switch_->addTarget(selfOf(this), &ZVGroupMiniHeaderView::switched,
                       UIControlEvents::ValueChanged);
    addSubview(switch_);
}

void ZVGroupMiniHeaderView::switched() {
    // ValueChanged arrives after the switch has moved, so isOn() is already the new state.
    if (block_) block_(switch_->isOn() ? "1" : "0");
}
