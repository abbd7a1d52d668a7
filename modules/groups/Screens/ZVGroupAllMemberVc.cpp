/*
 * Shows a group's members in a searchable table and opens the detail of a tapped one. The opener's
 * data is stored before the push, viewDidLoad drops null records and builds the views, and the
 * table callbacks then read `dataAr`. `allDataAr` keeps the full list while `dataAr` holds the
 * rows on show; a search or a reset replaces `dataAr` and reloads the table. Typing arrives
 * through the field's delegate callback, tapping the close icon through tapActions.
 */
#include "modules/groups/Screens/ZVGroupAllMemberVc.h"

#include "Kits/PinyinSearch/PinyinSearch.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

// Shares ownership with the existing references, so it works only once the object is held by a
// shared pointer, not in a constructor.
Ref<ZVGroupAllMemberVc> ZVGroupAllMemberVc::me() {
    return std::static_pointer_cast<ZVGroupAllMemberVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The fields are set before the push because viewDidLoad reads `allDataAr`. Without an opener or
// its navigation controller the screen is still created and returned, just not pushed. The vector
// is copied but its records are shared with the opener.
Ref<ZVGroupAllMemberVc> ZVGroupAllMemberVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const Members& requestParams,
                                                       const std::string& groupId, bool isAllow,
                                                       std::function<void()> success) {
    auto vc = alloc<ZVGroupAllMemberVc>();
    vc->init();
    vc->block = std::move(success);
    vc->groupid = groupId;
    vc->allow = isAllow;
    vc->allDataAr = requestParams;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVGroupAllMemberVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    navigationItem()->setTitle("全部群成员");
    // Null entries are dropped here, once, which is why the search and the row tap can use a
    // record without checking it. The name written below lands on the shared record, so the
    // opener's copy of the list sees it too.
    Members members;
    members.reserve(allDataAr.size());
    for (const auto& m : allDataAr) {
        if (!m) continue;
        // The search goes by the user name; the rows show the alias.
        m->name = m->user_name;
        members.push_back(m);
    }
    allDataAr = std::move(members);
    // With no members only the title and background are set. The field, icon and table stay null,
    // hence the null checks in textFieldString and tapActions.
    if (allDataAr.empty()) return;
    dataAr = allDataAr;

    const auto self = me();
    const CGFloat W = zv::screenWidth();
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(15), 0, W - s(55), s(54)));
    textFileld_->setPlaceholder("搜索");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    view()->addSubview(textFileld_);

    closeIm_ = alloc<UIImageView>();
    // In scaled units the field ends at 15 + W - 55 = W - 40, so the icon starts at W - 30 and
    // leaves 14 at the right edge. Its top is (54 - 16) / 2 = 19, which centres it in the search
    // row.
    closeIm_->initWithFrame(
        CGRectMake(CGRectGetMaxX(textFileld_->frame()) + s(10), (s(54) - s(16)) / 2, s(16), s(16)));
    closeIm_->setImage(UIImage::imageNamed("icon_Me_close"));
    // Image views ignore touches by default in UIKit, so without this the tap recognizer would not
    // fire.
    closeIm_->setUserInteractionEnabled(true);
    closeIm_->setHidden(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVGroupAllMemberVc::tapActions);
    closeIm_->addGestureRecognizer(tap);
    view()->addSubview(closeIm_);

    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(54), W, 0.5));
    line->setBackgroundColor(ColorWithHexString("#EEEFF2"));
    view()->addSubview(line);

    myTableView_ = alloc<UITableView>();
    // The 55 taken off the height equals the table's top offset, so its bottom edge stays at
    // listHeight().
    myTableView_->initWithFrame(CGRectMake(0, s(55), W, zvfriends::listHeight() - s(55)),
                                UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVRootListViewCell::classInfo(),
                                                      ZVRootListViewCell::kIdentifier);
    view()->addSubview(myTableView_);
}

void ZVGroupAllMemberVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

// Applies the edit itself and returns false, so that the field does not insert the same characters
// a second time. The icon is shown first and textFieldString hides it again when the edit left the
// text empty, so that order matters.
std::optional<bool> ZVGroupAllMemberVc::shouldChangeCharactersInRange(UITextField& field,
                                                                      NSRange range,
                                                                      const std::string& string) {
    bool cut = false;
    const std::string edited =
        zvfriends::limitedEdit(field.text(), range.location, range.length, string, &cut);
    field.setText(edited);
    closeIm_->setHidden(false);
    textFieldString(edited);
    return false;
}

void ZVGroupAllMemberVc::textFieldString(const std::string& text) {
    if (text.empty()) {
        if (closeIm_) closeIm_->setHidden(true);
        dataAr = allDataAr;
    } else {
        // Filters the full list rather than the rows on show, so deleting a character brings back
        // members that the longer text had ruled out. A record without a name is searched as an
        // empty string.
        dataAr = kits::PinyinSearch::filter(
            allDataAr, [](const Ref<ZVGroupItemsDatModel>& m) { return m->name.value_or(""); },
            text);
    }
    if (myTableView_) myTableView_->reloadData();
}

// In UIKit, setting the text from code does not run the edit callback, so the icon and the rows
// are reset here as well.
void ZVGroupAllMemberVc::tapActions() {
    if (textFileld_) textFileld_->setText("");
    if (closeIm_) closeIm_->setHidden(true);
    dataAr = allDataAr;
    if (myTableView_) myTableView_->reloadData();
}

int64_t ZVGroupAllMemberVc::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr.size());
}

Ref<UITableViewCell> ZVGroupAllMemberVc::cellForRowAtIndexPath(UITableView& table,
                                                               const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVRootListViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVRootListViewCell::kIdentifier));
    // A negative row turns into a huge size_t and fails this check just as a row past the end
    // does.
    if (size_t(indexPath.row) < dataAr.size()) cell->setAllGroup(dataAr[size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVGroupAllMemberVc::heightForRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath&) {
    return s(53);
}

void ZVGroupAllMemberVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Checked before the permission, so a row outside the list does nothing at all, not even the
    // toast. A member without an id is passed on with an empty one.
    if (indexPath.row < 0 || size_t(indexPath.row) >= dataAr.size()) return;
    if (!allow) {
        zvfriends::toast("不允许查看群成员信息", view());
        return;
    }
    const std::string userId = dataAr[size_t(indexPath.row)]->user_id.value_or("");
    ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(
        me(), userId, JsonValue{{"group_id", groupid}, {"target_id", userId}}, 2);
}
