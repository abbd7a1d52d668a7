/*
 * Edits a tag's name and members, for a new tag or an existing one. pushFromVC stores the model
 * before the screen loads, and a null model means create. The rows in dataAr_ feed the table, the
 * count, the picker and the request, while oldeAr_ keeps the ids the tag had on opening. Adding
 * and deleting members changes only these local rows until "完成" sends them; on success the
 * opener's block is called and the screen leaves the stack.
 */
#include "modules/contacts/Screens/ZVNewTagUserVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVPickerModel.h"
#include "modules/contacts/Model/ZVTagRequests.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {
// Unscaled: the header's frame and the table's top both pass it through s(), so a change here
// moves the two together.
constexpr CGFloat kEditorHeaderHeight = 166;
// Counted in UTF-16 units, the same measure as the edit ranges, so a character outside the basic
// plane, such as most emoji, uses two.
constexpr uint64_t kTagNameUnits = 25;

Ref<UILabel> greyBand(const Ref<UIView>& parent, CGFloat y, const std::string& title) {
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, y, zv::screenWidth(), s(38)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(20), 0, s(200), s(38)));
    label->setText(title);
    label->setFont(UIFont::systemFontOfSize(s(12)));
    label->setTextColor(ColorWithHexString("#9D9D9D"));
    band->addSubview(label);
    parent->addSubview(band);
    return label;
}
}  // namespace

// ---- the header ----

void LNewTagUserHeaderView::initWithBlock(Block block) {
    const CGFloat W = zv::screenWidth();
    UIView::initWithFrame(CGRectMake(0, 0, W, s(kEditorHeaderHeight)));
    block_ = std::move(block);
    // shared_from_this needs an owning Ref, so the header has to be made with alloc and not as a
    // plain object.
    auto self = std::static_pointer_cast<LNewTagUserHeaderView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    setBackgroundColor(UIColor::whiteColor());
    greyBand(self, 0, "标签名称");
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(18), s(38) + s(14), W - s(36), s(16)));
    textFileld_->setPlaceholder("请输入标签名称");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    // Weak, since the header owns the field and a strong delegate would close a cycle.
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    addSubview(textFileld_);
    const CGFloat band2 = CGRectGetMaxY(textFileld_->frame()) + s(15);
    greyBand(self, band2, "标签成员");
    // The member row takes whatever height is left. Before scaling, the field spans 52 to 68, the
    // second band starts at 83 and the row at 121, which leaves 45 of the 166; the 13-point icon
    // then sits at 137.
    const CGFloat rowTop = band2 + s(38);
    const CGFloat rowHeight = s(kEditorHeaderHeight) - rowTop;
    auto icon = alloc<UIImageView>();
    icon->initWithFrame(CGRectMake(s(15), rowTop + (rowHeight - s(13)) / 2, s(13), s(13)));
    icon->setImage(UIImage::imageNamed("icon_add_tagim"));
    // Image views and labels ignore touches by default, so without this the tap would not arrive.
    // The icon and the label each get their own recognizer because a recognizer belongs to one
    // view.
    icon->setUserInteractionEnabled(true);
    auto tapIcon = alloc<UITapGestureRecognizer>();
    tapIcon->initWithTarget(self, &LNewTagUserHeaderView::searchAction);
    icon->addGestureRecognizer(tapIcon);
    addSubview(icon);
    auto add = alloc<UILabel>();
    add->initWithFrame(CGRectMake(CGRectGetMaxX(icon->frame()) + s(9), rowTop, s(150), rowHeight));
    add->setText("添加成员");
    add->setFont(UIFont::systemFontOfSize(s(15)));
    add->setTextColor(ColorWithHexString("#424243"));
    add->setUserInteractionEnabled(true);
    auto tapText = alloc<UITapGestureRecognizer>();
    tapText->initWithTarget(self, &LNewTagUserHeaderView::searchAction);
    add->addGestureRecognizer(tapText);
    addSubview(add);
}

void LNewTagUserHeaderView::searchAction() {
    if (block_) block_("");
}

std::optional<bool> LNewTagUserHeaderView::shouldChangeCharactersInRange(
    UITextField& field, NSRange range, const std::string& string) {
    const std::string& text = field.text();
    const uint64_t units = utf16Length(text);
    // The range must lie within the current text, or the substrings below would be cut at wrong
    // places.
    if (range.location > units || range.location + range.length > units) return false;
    const std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    // The edit is judged by the text it would produce, so replacing a selection counts only the
    // net growth. With 24 units present, typing one more gives 25 and passes; pasting 5 gives 29,
    // so the field is set to the shortened text here and false keeps it from applying the edit a
    // second time.
    if (utf16Length(edited) <= kTagNameUnits) return true;
    field.setText(zvcontacts::prefixUnits(edited, kTagNameUnits));
    return false;
}

// ---- the editor ----

Ref<ZVNewTagUserVc> ZVNewTagUserVc::pushFromVC(const Ref<UIViewController>& from,
                                               const Ref<ZVTagListItemModel>& requestParams,
                                               Block success) {
    auto vc = alloc<ZVNewTagUserVc>();
    vc->init();
    // Set before the push, because viewDidLoad reads the model to choose the title, the name and
    // the starting members. If the opener has no navigation controller, the screen is returned
    // without being shown.
    vc->myModel_ = requestParams;
    vc->block_ = std::move(success);
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVNewTagUserVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle(myModel_ ? "编辑标签" : "新建标签");
    // A snapshot of the starting members. Later adding and deleting leaves it alone, so an update
    // can pass both the old and the new list.
    if (myModel_) oldeAr_ = myModel_->memberIds();
    auto self = me();
    auto done = UIButton::buttonWithType(UIButtonType::System);
    done->setTitle("完成", UIControlState::Normal);
    done->setFrame(CGRectMake(0, 0, s(44), s(30)));
    done->addTarget(self, &ZVNewTagUserVc::completeClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(done);
    navigationItem()->setRightBarButtonItem(item);

    // The header stores the block and this screen owns the header, so a strong capture would be a
    // cycle.
    const Weak<ZVNewTagUserVc> weak = self;
    headerView_ = alloc<LNewTagUserHeaderView>();
    headerView_->initWithBlock([weak](const std::string&) {
        if (auto me = weak.lock()) me->addMembers();
    });
    view()->addSubview(headerView_);

    if (myModel_) {
        headerView_->textFileld()->setText(myModel_->tag_name.value_or(""));
        // The tag holds only ids, so each is matched to a friend record to get a row, in the order
        // of the tag's ids. An id without a matching friend adds no row.
        auto friends = ZVFriendListArarryModel::getData();
        if (friends)
            for (const auto& id : oldeAr_)
                for (const auto& f : friends->dataAr)
                    if (f && f->user_id == id) dataAr_.push_back(f);
    }

    const CGFloat W = zv::screenWidth();
    const CGFloat top = s(kEditorHeaderHeight);
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, top, W, zvcontacts::belowNavigationBar() - top),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    // cellForRowAtIndexPath uses the dequeued cell directly and relies on this registration.
    myTableView_->registerClassForCellReuseIdentifier(ZVRootListViewCell::classInfo(),
                                                      ZVRootListViewCell::kIdentifier);
    bottomView_ = alloc<UILabel>();
    bottomView_->initWithFrame(CGRectMake(0, 0, W, s(38)));
    bottomView_->setTextAlignment(NSTextAlignment::Center);
    bottomView_->setFont(UIFont::systemFontOfSize(s(12)));
    bottomView_->setTextColor(ColorWithHexString("#9D9D9D"));
    view()->addSubview(myTableView_);
    // Comes last because it needs both the footer label and the table.
    showCount();
}

// Call this after every change of dataAr_: the footer text is a copy of its size and does not
// follow it. An empty list reads "0位成员".
void ZVNewTagUserVc::showCount() {
    bottomView_->setText(std::to_string(dataAr_.size()) + "位成员");
    myTableView_->setTableFooterView(bottomView_);
}

void ZVNewTagUserVc::addMembers() {
    const Weak<ZVNewTagUserVc> weak = me();
    // Copied into a vector of the base type because std::any matches exact types, and the picker
    // lists this one among those it accepts.
    std::vector<Ref<RXJSONModel>> listed(dataAr_.begin(), dataAr_.end());
    ZVFriendDeleteVc::pushFromVC(me(), std::any(listed), 2, [weak](const std::any& value) {
        auto self = weak.lock();
        // The pointer form gives null for a value of another type instead of throwing, and the
        // rows then stay as they are.
        auto* chosen = std::any_cast<ZVPickerModel::Rows>(&value);
        if (!self || !chosen) return;
        std::vector<Ref<ZVFriendListModel>> rows;
        for (const auto& r : *chosen)
            if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(r)) rows.push_back(f);
        // New members go in front: choosing C and D with A and B listed gives C, D, A, B. Records
        // that are not ZVFriendListModel were left out above.
        rows.insert(rows.end(), self->dataAr_.begin(), self->dataAr_.end());
        self->dataAr_ = std::move(rows);
        self->showCount();
        self->myTableView_->reloadData();
    });
}

void ZVNewTagUserVc::completeClicked() {
    // While a request is out, further taps are dropped; otherwise a double tap could create the
    // tag twice.
    if (busy_) return;
    send(!myModel_);
}

void ZVNewTagUserVc::send(bool create) {
    const std::string name = headerView_->textFileld()->text();
    // Checked before busy_ is set, so "完成" still works after the box is shown.
    if (name.empty()) {
        auto box = alloc<ZVShowBoxView>();
        box->initWithTitle("请输入标签名称", "确认");
        auto app = UIApplication::existingApplication();
        if (app && !app->windows().empty()) app->windows().front()->addSubview(box);
        return;
    }
    std::vector<std::string> ids;
    for (const auto& f : dataAr_) ids.push_back(f->user_id.value_or(""));
    busy_ = true;
    RXHUD::showLoadingHUDOn(view());
    const Weak<ZVNewTagUserVc> weak = me();
    auto done = [weak](const Ref<VSAResult>& result) {
        // If the screen is gone when the reply comes, the reply is dropped and the opener's block
        // is not called.
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the outcome is looked at, so a failed request leaves the editor open,
        // with its name and rows kept, for another try.
        self->busy_ = false;
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = zv::replyOf<ZVDeteleTagBaseModel>(result);
        if (!zv::succeeded(reply)) {
            if (reply) zv::showFailure(result, reply, self->view());
            return;
        }
        // The block runs before the screen leaves its stack, and the locked self keeps the screen
        // alive through both steps.
        if (self->block_) self->block_("1");
        zvcontacts::removeFromStack(self, true);
    };
    // Create is chosen only when myModel_ is null, so the update branch can read the tag's id from
    // it. Opened with a and b, then b deleted and c added, the update passes a, b as the old ids
    // and c, a as the new ones.
    if (create)
        alloc<ZVTagCreateReuqest>()->post(zvtags::createParams(name, ids), done);
    else
        alloc<ZVTagUpdateReuqest>()->post(
            zvtags::updateParams(name, myModel_->tag_id.value_or(""), oldeAr_, ids), done);
}

int64_t ZVNewTagUserVc::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVNewTagUserVc::cellForRowAtIndexPath(UITableView& table,
                                                           const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVRootListViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVRootListViewCell::kIdentifier));
    cell->setModel(dataAr_[size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVNewTagUserVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(53);
}

void ZVNewTagUserVc::commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                                        const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete) return;
    if (size_t(indexPath.row) >= dataAr_.size()) return;
    // The record goes first, because the table asks for the row count again during the deletion
    // and expects it to be one lower. The server learns of the removal only through "完成".
    dataAr_.erase(dataAr_.begin() + indexPath.row);
    table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Left);
    showCount();
}

std::optional<std::string> ZVNewTagUserVc::titleForDeleteConfirmationButtonForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    return std::string("删除");
}
