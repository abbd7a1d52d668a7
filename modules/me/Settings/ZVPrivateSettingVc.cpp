/*
 * Drives one table screen from myType_, which picks the titles, the section count, where a switch
 * reads and writes its value, and what a tap does. A switch calls its cell's block, which passes
 * the row and the new value to chengCelllWith; that edits the shared privacy record or the device
 * cache. The record's changes reach the server later, when viewWillDisappear calls upMyPrivteData,
 * which compares the record with the snapshot in sentFlags_. The mode has to be set before the
 * view loads, because viewDidLoad builds the titles from it.
 */
#include "modules/me/Settings/ZVPrivateSettingVc.h"

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Path/Path.h"
#include "app/Base/ZVAccountActions.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Views/ZVMeSettingCell.h"
#include "modules/me/Views/ZVMeViewsCommon.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {

constexpr CGFloat kRowHeight = 43;
constexpr CGFloat kHeaderHeight = 21;

bool isOn(const std::optional<std::string>& value) {
    return value && *value == "1";
}

}  // namespace

// shared_from_this needs an object that a Ref already owns, so this can't be called from a
// constructor. The cast goes by way of NSObject to reach the derived type.
Ref<ZVPrivateSettingVc> ZVPrivateSettingVc::me() {
    return std::static_pointer_cast<ZVPrivateSettingVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVPrivateSettingVc> ZVPrivateSettingVc::pushFromVC(const Ref<UIViewController>& from,
                                                       int64_t mode,
                                                       const Ref<ZVUserPrivateModel>& record) {
    auto screen = alloc<ZVPrivateSettingVc>();
    screen->init();
    // Both setters run before the push, since loading the view reads the mode and filling the rows
    // reads the record.
    screen->setMyType(mode);
    screen->setMyPrivateModel(record);
    // Without an opener, or with one outside a navigation controller, the page is still made and
    // returned but not shown.
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

void ZVPrivateSettingVc::setMyPrivateModel(Ref<ZVUserPrivateModel> record) {
    myPrivateModel_ = std::move(record);
    // The snapshot holds copies of the flag strings, so later edits to the shared record don't
    // change it. With a null record it stays empty, and upMyPrivteData then sends nothing.
    sentFlags_.reset();
    if (myPrivateModel_) sentFlags_ = flagsOf(*myPrivateModel_);
}

// The positions here must match those in setFlags, or a rollback would write one flag's value into
// another. They are unrelated to the row numbers: is_manual_validate is entry 4 here but row 0 on
// the privacy page.
ZVPrivateSettingVc::Flags ZVPrivateSettingVc::flagsOf(const ZVUserPrivateModel& record) {
    return {record.is_allow_find_by_id, record.is_allow_invite_to_group, record.is_allow_red,
            record.is_allow_transfer, record.is_manual_validate};
}

void ZVPrivateSettingVc::setFlags(ZVUserPrivateModel& record, const Flags& flags) {
    record.is_allow_find_by_id = flags[0];
    record.is_allow_invite_to_group = flags[1];
    record.is_allow_red = flags[2];
    record.is_allow_transfer = flags[3];
    record.is_manual_validate = flags[4];
}

// A title's position is the row number that returnBoolWith and chengCelllWith switch on. Moving or
// inserting a title means changing both of those as well, or a switch would edit a different flag
// from the one its title names.
void ZVPrivateSettingVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    switch (myType_) {
        case 1:
            setTitle("隐私设置");
            titleAr_ = {"加我为好友时需要验证", "允许通过佐维号找到我", "允许好友邀请我加群"};
            break;
        case 2:
            setTitle("新消息通知");
            titleAr_ = {"声音", "震动"};
            break;
        case 3:
            setTitle("交易管理");
            titleAr_ = {"打开红包功能", "打开转账功能"};
            break;
        case 4:
            setTitle("存储空间");
            titleAr_ = {"清空佐维缓存"};
            break;
        case 5:
            setTitle("账号安全");
            titleAr_ = {"修改密码"};
            break;
        // Any other mode leaves titleAr_ empty, which gives one section without rows.
        default:
            break;
    }
    const CGFloat W = zv::screenWidth();
    myTableView_ =
        zvme::rowsTable(me(), CGRectMake(0, s(21), W, zv::screenHeight() - zvme::navBarHeight()),
                        UITableViewStyle::Plain, ZVPrivateSettingCell::classInfo(),
                        ZVPrivateSettingCell::kIdentifier);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // The black list row uses this second cell class; cellForRowAtIndexPath dequeues it by this
    // identifier.
    myTableView_->registerClassForCellReuseIdentifier(ZVMeSettingCell::classInfo(),
                                                      ZVMeSettingCell::kIdentifier);
    view()->addSubview(myTableView_);
}

void ZVPrivateSettingVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    // This also runs when another screen is pushed on top, such as the black list, so the page may
    // come back and be left again. The snapshot in sentFlags_ keeps the second departure from
    // repeating an update already sent. Modes 2, 4 and 5 have no record edits to send.
    if (myType_ == 1 || myType_ == 3) upMyPrivteData();
}

// Gives the switch position for a row and is the reading half of chengCelllWith. A missing record,
// an unknown row or a mode without switches reads as off.
bool ZVPrivateSettingVc::returnBoolWith(int64_t row) const {
    const auto& r = myPrivateModel_;
    switch (myType_) {
        case 1:
            if (!r) return false;
            if (row == 0) return isOn(r->is_manual_validate);
            if (row == 1) return isOn(r->is_allow_find_by_id);
            if (row == 2) return isOn(r->is_allow_invite_to_group);
            return false;
        case 2:
            if (row == 0) return isOn(AppConfig::shared()->voiceSetting());
            if (row == 1) return isOn(AppConfig::shared()->vibrationSetting());
            return false;
        case 3:
            if (!r) return false;
            if (row == 0) return isOn(r->is_allow_red);
            if (row == 1) return isOn(r->is_allow_transfer);
            return false;
        default:
            return false;
    }
}

// Stores the value a switch reports. In modes 1 and 3 it changes the record in place, so the other
// holder of that record sees the edit before the server does; nothing is sent from here.
void ZVPrivateSettingVc::chengCelllWith(int64_t row, const std::string& value) {
    const auto& r = myPrivateModel_;
    switch (myType_) {
        case 1:
            if (!r) return;
            if (row == 0) r->is_manual_validate = value;
            if (row == 1) r->is_allow_find_by_id = value;
            if (row == 2) r->is_allow_invite_to_group = value;
            return;
        case 2:
            // Device settings: the new-message alert reads them at once.
            if (row == 0) JTCache::sharedCache()->setObject(value, JTCacheKeys::kVoiceSetting);
            if (row == 1) JTCache::sharedCache()->setObject(value, JTCacheKeys::kVibrationSetting);
            return;
        case 3:
            if (!r) return;
            if (row == 0) r->is_allow_red = value;
            if (row == 1) r->is_allow_transfer = value;
            return;
        default:
            return;
    }
}

// An absent flag adds no key, so the update says nothing about it rather than reporting it as off.
// For example, a record holding just is_allow_find_by_id "0" gives two keys,
// is_allow_find_by_group and is_allow_find_by_id, both "0".
JsonValue ZVPrivateSettingVc::updateParameters(const ZVUserPrivateModel& r) {
    JsonValue d = JsonValue::object();
    auto put = [&d](const char* key, const std::optional<std::string>& value) {
        if (value) d[key] = *value;
    };
    // One switch decides both ways of being found.
    put("is_allow_find_by_group", r.is_allow_find_by_id);
    put("is_allow_find_by_id", r.is_allow_find_by_id);
    put("is_allow_invite_to_group", r.is_allow_invite_to_group);
    put("is_allow_red", r.is_allow_red);
    put("is_allow_transfer", r.is_allow_transfer);
    put("is_manual_validate", r.is_manual_validate);
    return d;
}

bool ZVPrivateSettingVc::upMyPrivteData() {
    const auto record = myPrivateModel_;
    if (!record || !sentFlags_) return false;
    const Flags now = flagsOf(*record);
    // The comparison is on the stored texts, not on what the switches show. A flag moved from "1"
    // to "0" and back to "1" sends nothing. An absent flag that becomes "0" looks off both times,
    // yet it counts as a change and is sent.
    if (now == *sentFlags_) return false;
    const Flags before = *sentFlags_;
    // The snapshot moves forward before the reply arrives, so leaving the page again while the
    // request is under way doesn't send the same flags twice.
    sentFlags_ = now;
    auto request = alloc<ZVUpUserPrivateReuqest>();
    // The callback holds the page weakly but the record strongly. The page can be freed while the
    // request runs, and the record, which the settings list shares, can still be rolled back.
    const Weak<ZVPrivateSettingVc> weakSelf = me();
    request->post(updateParameters(*record),
                  [weakSelf, record, before, now](const Ref<VSAResult>& result) {
                      auto reply = zvme::replyOf<RXJSONResponse>(result);
                      if (zvme::succeeded(reply)) return;
                      // The server kept its flags: so does the record the settings list
                      // hands to the next page, unless the user changed them again since.
                      if (flagsOf(*record) == now) setFlags(*record, before);
                      if (auto self = weakSelf.lock()) {
                          // A later update may have replaced the snapshot by now; it is put back
                          // only if it still belongs to this request.
                          if (self->sentFlags_ == now) self->sentFlags_ = before;
                          // If the page is still alive, its switches have to be drawn again from
                          // the restored record. The table is null until the view has loaded.
                          if (self->myTableView_) self->myTableView_->reloadData();
                      }
                      zvme::showFailure(result, reply, zvme::firstWindow());
                  });
    // True means that a request was posted, not that the server accepted it.
    return true;
}

void ZVPrivateSettingVc::clearCaches() {
    ZVDetermineFriend::cleaWebImage();
    // Downloaded videos come back on demand; the album, the conversation
    // store, the session and the settings are never touched.
    const std::string downloads = Path::download();
    // A missing download folder counts as already empty and logs nothing; a failed removal is
    // logged and not reported to the caller.
    if (Path::exists(downloads) && !Path::rm(downloads))
        LOG_WARNING("%s", "storage: the download cache could not be removed");
}

// ---- table ----

std::optional<int64_t> ZVPrivateSettingVc::numberOfSectionsInTableView(UITableView&) {
    // The privacy page has a second section for the black list row, which has no switch and isn't
    // part of titleAr_.
    return myType_ == 1 ? 2 : 1;
}

int64_t ZVPrivateSettingVc::numberOfRowsInSection(UITableView&, int64_t section) {
    if (myType_ == 1 && section == 1) return 1;
    return int64_t(titleAr_.size());
}

Ref<UITableViewCell> ZVPrivateSettingVc::cellForRowAtIndexPath(UITableView& table,
                                                               const NSIndexPath& indexPath) {
    if (myType_ == 1 && indexPath.section == 1) {
        // The cast gives null for a cell of another class and the result is used directly, so the
        // identifier must stay registered with this class in viewDidLoad. The same holds for the
        // switch cell below.
        auto cell = std::dynamic_pointer_cast<ZVMeSettingCell>(
            table.dequeueReusableCellWithIdentifier(ZVMeSettingCell::kIdentifier));
        cell->dlLabel()->setHidden(true);
        cell->titelLabel()->setText(kBlackListTitle);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(
        table.dequeueReusableCellWithIdentifier(ZVPrivateSettingCell::kIdentifier));
    const int64_t row = indexPath.row;
    // The cast to size_t turns a negative row into a huge number, so this one test covers both
    // ends of the range.
    cell->titelLabel()->setText(size_t(row) < titleAr_.size() ? titleAr_[size_t(row)] : "");
    // Cells are reused, so each branch sets the visibility and the block again instead of relying
    // on what the last row left behind.
    if (myType_ == 4 || myType_ == 5) {
        cell->mySwitch()->setHidden(true);
        cell->im()->setHidden(myType_ != 5);
        cell->setBlock(nullptr);
    } else {
        cell->mySwitch()->setHidden(false);
        if (cell->im()) cell->im()->setHidden(true);
        cell->mySwitch()->setOn(returnBoolWith(row), false);
        // The page holds the table, the table its cells and a cell its block; a strong reference
        // here would close that circle and keep the page alive.
        const Weak<ZVPrivateSettingVc> weakSelf = me();
        cell->setBlock([weakSelf, row](const std::string& value) {
            if (auto self = weakSelf.lock()) self->chengCelllWith(row, value);
        });
    }
    return cell;
}

std::optional<CGFloat> ZVPrivateSettingVc::heightForRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath&) {
    return s(kRowHeight);
}

std::optional<CGFloat> ZVPrivateSettingVc::heightForHeaderInSection(UITableView&, int64_t section) {
    // The gap separates the black list from the switches. Section 0 needs none, because the table
    // itself already starts s(21) down.
    return section == 0 ? 0 : s(kHeaderHeight);
}

std::optional<Ref<UIView>> ZVPrivateSettingVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(kHeaderHeight)));
    header->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return header;
}

// Taps act in mode 4, in mode 5 and on the black list row. The remaining rows are changed through
// their switches, so a tap on them does nothing more than clear the selection.
void ZVPrivateSettingVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Rows show no selection; a kept one would swallow the next tap on it.
    table.deselectRowAtIndexPath(indexPath, false);
    auto navigation = navigationController();
    if (myType_ == 4) {
        auto box = alloc<ZVShowBoxView>();
        box->initWithTitle(std::optional<std::string>(kStorageTitle),
                           std::optional<std::string>("取消"), std::optional<std::string>("确定"));
        box->setBlock([](const std::string& choice) {
            // Any answer but "1" leaves the caches alone. The block captures nothing, as
            // clearCaches is static, so it doesn't depend on this page still being alive.
            if (choice != "1") return;
            clearCaches();
            zvme::toast(kStorageCleared, zvme::firstWindow());
        });
        zvme::addToFirstWindow(box);
    } else if (myType_ == 5) {
        auto screen = ZVAccountActions::shared().makeChangePassword(2);
        // Nothing is pushed when the factory gives no screen or the page has no navigation
        // controller.
        if (screen && navigation) navigation->pushViewController(screen, true);
    } else if (myType_ == 1 && indexPath.section == 1) {
        auto screen = ZVOpeners::shared().ZVBlackListVc.make();
        if (screen && navigation) navigation->pushViewController(screen, true);
    }
}
