/*
 * Builds the profile table with its avatar header and keeps both in step with one record,
 * myModel_. The record is set before the push; viewDidLoad draws it and starts a fetch, whose
 * successful reply replaces it. A tap on a row leads to an editor or to the sex sheet, and the
 * editors' callbacks write into whatever record myModel_ holds at that moment, then redraw.
 * Callbacks hold the screen weakly, so a late one does nothing once the screen is gone. The views
 * are created in viewDidLoad, so the methods that redraw must not run before it.
 */
#include "modules/me/Profile/ZVInformationVc.h"

#include "Component/HUD/RXHUD.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Profile/ZVAdderssVc.h"
#include "modules/me/Profile/ZVSettingNikNameVc.h"
#include "modules/me/Profile/ZVSignatureVc.h"
#include "modules/me/Profile/ZVUpDataInforReuqest.h"
#include "modules/me/Profile/ZVUserHeaderImageVc.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVMeViewsCommon.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Popup/ZVMoreView.h"

using zv::s;

// shared_from_this needs an object that a Ref already owns, so this must not be called from a
// constructor.
Ref<ZVInformationVc> ZVInformationVc::me() {
    return std::static_pointer_cast<ZVInformationVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVInformationVc> ZVInformationVc::pushFromVC(const Ref<UIViewController>& from,
                                                 const Ref<KBAccountGetModel>& record,
                                                 std::function<void(const std::string&)>) {
    auto screen = alloc<ZVInformationVc>();
    screen->init();
    // Set before the push, because viewDidLoad reads myModel_ to decide whether there is something
    // to draw at once.
    screen->setMyModel(record);
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

void ZVInformationVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const CGFloat W = zv::screenWidth();
    setTitle("个人信息");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    dataAr_ = {"昵称", "佐维号", "性别", "地区", "个性签名"};

    const auto self = me();
    myTableView_ = zvme::rowsTable(
        self, CGRectMake(0, 0, W, zv::screenHeight() - zvme::navBarHeight()),
        UITableViewStyle::Plain, ZVInformationCell::classInfo(), ZVInformationCell::kIdentifier);
    headView_ = alloc<ZVInformationHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(107)));
    headView_->imageVi()->setImage(UIImage::imageNamed("iconfont-platform"));
    // The screen owns the header and the header owns this block; a strong capture would close a
    // cycle and keep both alive.
    const Weak<ZVInformationVc> weakSelf = self;
    headView_->setBlock([weakSelf](const std::string&) {
        if (auto screen = weakSelf.lock()) screen->openAvatar();
    });
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);

    // Comes after both views exist, since refill touches the table and the header. Without a
    // record the rows show empty details until the fetch answers.
    if (myModel_) refill();
    RXHUD::showLoadingOn(view());
    getSelfInformation();
}

void ZVInformationVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

// The header shows the name and id outside the rows, so reloadData alone would leave an old name
// there. Use this when the name or the whole record changes; for the other fields a table reload
// is enough.
void ZVInformationVc::refill() {
    myTableView_->reloadData();
    if (myModel_) headView_->relaodDataWithNanme(myModel_->user_name, myModel_->user_id);
}

// Relies on the caller to have shown the loading HUD, as viewDidLoad does; the reply hides it
// whether or not it succeeded. A failed fetch leaves the current record in place and shows a
// message just when the reply carries a non-empty one.
void ZVInformationVc::getSelfInformation() {
    auto request = alloc<KBAccountGetReuqest>();
    const Weak<ZVInformationVc> weakSelf = me();
    request->post(JsonValue::object(), [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = zvme::replyOf<KBAccountGetModel>(result);
        if (zvme::succeeded(reply)) {
            // This screen's copy only: neither cached nor installed.
            self->myModel_ = reply;
            self->refill();
        } else if (reply && reply->m && !reply->m->empty()) {
            zvme::toast(*reply->m, self->view());
        }
    });
}

// Rows follow the order of dataAr_, so the two must change together. Region and signature treat a
// missing and an empty value alike and show a hint, while name and number fall back to an empty
// string.
std::string ZVInformationVc::cellDetalStringWithRow(int64_t row) const {
    if (!myModel_) return "";
    auto orEmpty = [](const std::optional<std::string>& v, const char* fallback) {
        return v && !v->empty() ? *v : std::string(fallback);
    };
    switch (row) {
        case 0:
            return myModel_->user_name.value_or("");
        case 1:
            return myModel_->zv_id.value_or("");
        case 2:
            if (myModel_->user_sex == "1") return "男";
            if (myModel_->user_sex == "2") return "女";
            // Also reached when user_sex is unset, since an empty optional equals neither "1" nor
            // "2"; the "3" that chengSexData stores for the third choice ends here too.
            return "保密";
        case 3:
            return orEmpty(myModel_->user_area, "地区未设置");
        case 4:
            return orEmpty(myModel_->note, "未填写");
        default:
            return "";
    }
}

Ref<UITableViewCell> ZVInformationVc::cellForRowAtIndexPath(UITableView& table,
                                                            const NSIndexPath& indexPath) {
    // The cast depends on viewDidLoad having given rowsTable this same cell class and identifier;
    // the result is used without a null check.
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
        table.dequeueReusableCellWithIdentifier(ZVInformationCell::kIdentifier));
    // A negative row turns into a huge size_t, so the single bound check below covers both ends
    // and yields an empty title.
    const size_t row = size_t(indexPath.row);
    cell->withTitleString(row < dataAr_.size() ? dataAr_[row] : "",
                          cellDetalStringWithRow(indexPath.row), indexPath.row == 1);
    return cell;
}

std::optional<CGFloat> ZVInformationVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(43);
}

void ZVInformationVc::openAvatar() {
    const Weak<ZVInformationVc> weakSelf = me();
    ZVUserHeaderImageVc::pushFromVC(
        me(), myModel_, headView_->titelLabel()->headImage()->image(),
        [weakSelf](const UIImageRef& image) {
            // The avatar screen may answer after this one has gone or without an image; the header
            // then keeps the picture it has.
            auto self = weakSelf.lock();
            if (self && image) self->headView_->titelLabel()->headImage()->setImage(image);
        });
}

void ZVInformationVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    // Without a record there is nothing to edit. The cases below, and pushAdderssVc in particular,
    // use myModel_ without checking it again.
    if (!myModel_) return;
    const Weak<ZVInformationVc> weakSelf = me();
    switch (indexPath.row) {
        case 0:
            ZVSettingNikNameVc::pushFromVC(me(), myModel_, [weakSelf](const std::string& name) {
                auto self = weakSelf.lock();
                if (!self || !self->myModel_) return;
                self->myModel_->user_name = name;
                // The nickname also appears in the header, hence refill here where the signature
                // case just reloads the table.
                self->refill();
            });
            break;
        case 2:
            chengSex();
            break;
        case 3:
            pushAdderssVc();
            break;
        case 4:
            ZVSignatureVc::pushFromVC(me(), myModel_->note, [weakSelf](const std::string& note) {
                auto self = weakSelf.lock();
                if (!self || !self->myModel_) return;
                self->myModel_->note = note;
                self->myTableView_->reloadData();
            });
            break;
        // Row 1, the number, lands here: it can be selected but opens nothing.
        default:
            break;
    }
}

void ZVInformationVc::chengSex() {
    auto sheet = alloc<ZVMoreView>();
    const Weak<ZVInformationVc> weakSelf = me();
    // The order of these titles is a contract with chengSexData, which derives the stored value
    // from the index.
    sheet->initWithDataArrary({"男", "女", "保密"},
                              [weakSelf](int32_t index, const Ref<NSObject>&) {
                                  if (auto self = weakSelf.lock()) self->chengSexData(index);
                              });
    zvme::addToFirstWindow(sheet);
}

// Shows the choice first and sends it afterwards. The index is one below the stored value: 0
// becomes "1" (男), 1 becomes "2" (女), 2 becomes "3" (保密). An index outside 0 to 2 is ignored.
void ZVInformationVc::chengSexData(int64_t choice) {
    if (!myModel_ || choice < 0 || choice > 2) return;
    // Held by the callback as well, so that a rollback reaches the record that was changed even if
    // a fetch has replaced myModel_ in the meantime.
    const auto record = myModel_;
    const auto previous = record->user_sex;
    const std::string chosen = std::to_string(choice + 1);
    record->user_sex = chosen;
    myTableView_->reloadData();
    auto request = alloc<ZVUpDataInforReuqest>();
    const Weak<ZVInformationVc> weakSelf = me();
    // The name and region go along unchanged with the new sex. If "1" is refused after the user
    // has already moved on to "2", the comparison in the callback fails and "2" stays.
    request->post(ZVUpDataInforReuqest::parameters(record->user_name, record->user_area, chosen),
                  [weakSelf, record, previous, chosen](const Ref<VSAResult>& result) {
                      auto self = weakSelf.lock();
                      if (!self) return;
                      RXHUD::hideHUDForView(self->view(), true);
                      auto reply = zvme::replyOf<ZVUpDataInforModel>(result);
                      if (zvme::succeeded(reply)) return;
                      // The server kept the old value: so does the screen, unless the
                      // user has chosen again since.
                      if (record->user_sex == chosen) record->user_sex = previous;
                      self->myTableView_->reloadData();
                      zvme::showFailure(result, reply, self->view());
                  });
}

// Needs a non-null myModel_, which didSelectRowAtIndexPath checks. The name and sex are copied
// into a fresh pick, so choices made on the region pages do not touch the profile; just the
// finished region text comes back.
void ZVInformationVc::pushAdderssVc() {
    auto pick = alloc<ZVaddressUserModel>();
    pick->userName = myModel_->user_name;
    pick->userSex = myModel_->user_sex;
    pick->myType = 0;
    const Weak<ZVInformationVc> weakSelf = me();
    ZVAdderssVc::pushFromVC(me(), pick, 0, [weakSelf](const std::string& region) {
        auto self = weakSelf.lock();
        if (!self || !self->myModel_) return;
        self->myModel_->user_area = region;
        self->myTableView_->reloadData();
    });
}
