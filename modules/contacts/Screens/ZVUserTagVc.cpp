/*
 * Lists the tags under a "新建标签" row and keeps the table, the model and the disk cache in step. A
 * fetch runs on load and again when the editor reports back; only a successful one replaces the
 * list. Deleting works the other way round: the row goes at once, the request follows, and the
 * answer either saves the shortened list or puts the tag back. The names under each tag come from
 * the cached friend list, read when a cell first needs it and dropped with each new tag list. The
 * callbacks hold the screen weakly, so they do nothing once it is gone.
 */
#include "modules/contacts/Screens/ZVUserTagVc.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVTagRequests.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "modules/contacts/Screens/ZVNewTagUserVc.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// Sets both the header's height and the table's top, so the two stay flush. Unlike the other sizes
// it is not scaled by s().
constexpr CGFloat kHeaderHeight = 42;
}  // namespace

// ---- the row ----

const Ref<UILabel>& ZVUserTagCell::titleLabel() {
    // The first call also builds the separator line and the arrow, so it must come before any use
    // of lienVi_ or imageVi_.
    if (!titleLabel_) {
        const CGFloat W = zv::screenWidth();
        titleLabel_ = alloc<UILabel>();
        titleLabel_->initWithFrame(CGRectMake(s(15), s(14), W - s(30), s(17)));
        titleLabel_->setFont(UIFont::systemFontOfSize(s(15)));
        titleLabel_->setTextColor(ColorWithHexString("#424243"));
        contentView()->addSubview(titleLabel_);
        lienVi_ = alloc<UIView>();
        lienVi_->initWithFrame(CGRectMake(s(15), s(62), W - s(15), 1));
        lienVi_->setBackgroundColor(ColorWithHexString("#F2F3F4"));
        contentView()->addSubview(lienVi_);
        imageVi_ = alloc<UIImageView>();
        imageVi_->initWithFrame(CGRectMake(W - s(22) - s(12), s(28), s(12), s(12)));
        imageVi_->setImage(UIImage::imageNamed("iconfont-platform"));
        contentView()->addSubview(imageVi_);
        setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    return titleLabel_;
}

const Ref<UILabel>& ZVUserTagCell::detailLabel() {
    if (!detailLabel_) {
        detailLabel_ = alloc<UILabel>();
        detailLabel_->initWithFrame(CGRectMake(s(15), s(40), zv::screenWidth() - s(30), s(13)));
        detailLabel_->setFont(UIFont::systemFontOfSize(s(12)));
        detailLabel_->setTextColor(ColorWithHexString("#A5A5A5"));
        contentView()->addSubview(detailLabel_);
    }
    return detailLabel_;
}

void ZVUserTagCell::setMyModel(const Ref<ZVTagListItemModel>& tag, const ZVTagMemberNames& names) {
    if (!tag) return;
    // Runs first because titleLabel() creates the line and the arrow that are moved below.
    titleLabel()->setText(tag->tag_name.value_or(""));
    const auto ids = tag->memberIds();
    const bool members = !ids.empty();
    // Cleared when there are no members, or a reused cell would keep the names of its earlier row.
    detailLabel()->setText(members ? names.memberText(ids) : "");
    CGRect line = lienVi_->frame();
    // Puts the line at the row's bottom: 62 in a row of 63 with members, 44 in a row of 45
    // without. These values must change together with heightForRowAtIndexPath.
    line.origin.y = members ? s(62) : s(44);
    lienVi_->setFrame(line);
    CGRect arrow = imageVi_->frame();
    arrow.origin.y = members ? s(28) : s(18);
    imageVi_->setFrame(arrow);
}

// ---- the screen ----

std::vector<Ref<ZVTagListItemModel>>& ZVUserTagVc::rows() {
    return myModel_->dataAr;
}

const std::vector<Ref<ZVTagListItemModel>>& ZVUserTagVc::dataAr() const {
    return myModel_->dataAr;
}

void ZVUserTagVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle("标签");
    const CGFloat W = zv::screenWidth();
    auto self = me();

    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, W, kHeaderHeight));
    header->setBackgroundColor(UIColor::whiteColor());
    auto icon = alloc<UIImageView>();
    icon->initWithFrame(CGRectMake(s(15), s(15), s(13), s(13)));
    icon->setImage(UIImage::imageNamed("icon_add_tagim"));
    header->addSubview(icon);
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(CGRectGetMaxX(icon->frame()) + s(9), 0, s(200), kHeaderHeight));
    label->setText("新建标签");
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#424243"));
    header->addSubview(label);
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(s(15), kHeaderHeight - 1, W - s(15), 1));
    line->setBackgroundColor(ColorWithHexString("#F2F3F4"));
    header->addSubview(line);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVUserTagVc::newTagActions);
    header->addGestureRecognizer(tap);
    view()->addSubview(header);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(
        CGRectMake(0, kHeaderHeight, W, zvcontacts::belowNavigationBar() - kHeaderHeight),
        UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVUserTagCell::classInfo(),
                                                      ZVUserTagCell::kIdentifier);
    view()->addSubview(myTableView_);

    // Taken down by the answer to getData, whether it succeeds or fails. Later fetches, after an
    // edit, run without it.
    RXHUD::showLoadingHUDOn(view());
    getData();
}

void ZVUserTagVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // Repeated at each appearance, so it also holds on the return from the editor.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void ZVUserTagVc::getData() {
    const Weak<ZVUserTagVc> weak = me();
    alloc<ZVTagListDataReuqest>()->post(
        JsonValue{{"time", ""}}, [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            // Once the screen is gone the answer is dropped whole and isn't cached either.
            if (!self) return;
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zv::replyOf<ZVTagListDataModel>(result);
            if (!zv::succeeded(reply)) {
                if (reply) zv::showFailure(result, reply, self->view());
                return;
            }
            // Filtered before it is shown and saved, so the table and the cache hold the same
            // tags.
            reply->dataAr = ZVTagListDataModel::stateFilter(reply->dataAr);
            self->myModel_ = reply;
            reply->saveData();
            // Must come before the reload, so that the new cells read the friend list afresh
            // instead of using names from the previous load.
            self->names_.reset();
            self->myTableView_->reloadData();
        });
}

void ZVUserTagVc::newTagActions() {
    // A null tag opens the editor for a new one.
    openEditor(nullptr);
}

void ZVUserTagVc::openEditor(const Ref<ZVTagListItemModel>& tag) {
    const Weak<ZVUserTagVc> weak = me();
    // The string the editor reports is ignored; the whole list is fetched again instead.
    ZVNewTagUserVc::pushFromVC(me(), tag, [weak](const std::string&) {
        // The edited tag stays listed until the new list answers; a failed
        // fetch keeps the list as it was.
        if (auto self = weak.lock()) self->getData();
    });
}

void ZVUserTagVc::deleteTagWith(const Ref<ZVTagListItemModel>& tag, size_t row) {
    const Weak<ZVUserTagVc> weak = me();
    // The callback holds the tag itself, since the list has already let go of it, and the row it
    // stood at, for putting it back.
    alloc<ZVDeteleTagReuqest>()->post(zvtags::deleteParams(tag->tag_id.value_or("")),
                                      [weak, tag, row](const Ref<VSAResult>& result) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          auto reply = zv::replyOf<ZVDeteleTagBaseModel>(result);
                                          if (zv::succeeded(reply)) {
                                              // Memory and disk agree on the list without the tag.
                                              self->myModel_->saveData();
                                              return;
                                          }
                                          // Refused or lost: the row comes back where it was.
                                          auto& list = self->rows();
                                          // The list may have become shorter while the request was
                                          // out, so the row is capped at its size. A tag taken
                                          // from row 5 goes back to row 5 if at least five tags
                                          // remain; if only three do, it goes to the end.
                                          list.insert(list.begin() + std::min(row, list.size()),
                                                      tag);
                                          self->myTableView_->reloadData();
                                          // The row's return is the only sign of failure when the
                                          // reply is lost or has no text.
                                          if (reply && reply->m && !reply->m->empty())
                                              zv::toast(*reply->m, self->view());
                                      });
}

int64_t ZVUserTagVc::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr().size());
}

Ref<UITableViewCell> ZVUserTagVc::cellForRowAtIndexPath(UITableView& table,
                                                        const NSIndexPath& indexPath) {
    // The cast is used unchecked and relies on viewDidLoad having registered this class under the
    // identifier.
    auto cell = std::dynamic_pointer_cast<ZVUserTagCell>(
        table.dequeueReusableCellWithIdentifier(ZVUserTagCell::kIdentifier));
    // Built once per fetched list and shared by the cells, which spares a cache read for each row.
    // Without a cached friend list it starts from an empty one.
    if (!names_) {
        auto friends = ZVFriendListArarryModel::getData();
        names_ = std::make_unique<ZVTagMemberNames>(
            friends ? friends->dataAr : std::vector<Ref<ZVFriendListModel>>{});
    }
    cell->setMyModel(dataAr()[size_t(indexPath.row)], *names_);
    return cell;
}

std::optional<CGFloat> ZVUserTagVc::heightForRowAtIndexPath(UITableView&,
                                                            const NSIndexPath& indexPath) {
    const auto& tag = dataAr()[size_t(indexPath.row)];
    // A tag with members needs room for the second line of text; a null tag counts as having none.
    return tag && !tag->memberIds().empty() ? s(63) : s(45);
}

void ZVUserTagVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    if (size_t(indexPath.row) < dataAr().size()) openEditor(dataAr()[size_t(indexPath.row)]);
}

void ZVUserTagVc::commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                                     const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete) return;
    auto& list = rows();
    const size_t row = size_t(indexPath.row);
    if (row >= list.size()) return;
    // Copied before the erase, which drops the list's own reference; the request and a possible
    // return still need the tag.
    auto tag = list[row];
    // The list must shrink before the table is told: UITableView checks its row count against the
    // data source while deleting.
    list.erase(list.begin() + int64_t(row));
    table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Left);
    // `row` is the position before the removal, which is where a refused tag belongs.
    deleteTagWith(tag, row);
}

std::optional<std::string> ZVUserTagVc::titleForDeleteConfirmationButtonForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    // Replaces the standard caption of the button that a swipe reveals.
    return std::string("删除");
}
