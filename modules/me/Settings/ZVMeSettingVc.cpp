/*
 * Drives the settings list and the small about screen it opens. The table has three sections: the
 * settings pages, the about row and the logout row, and both the cell texts and the taps branch on
 * the section number. Loading builds the table and then requests the privacy record; until
 * myPrivateModel_ is filled by the reply, taps on the first three rows do nothing.
 */
#include "modules/me/Settings/ZVMeSettingVc.h"

#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVAccountActions.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Settings/ZVPrivateSettingVc.h"
#include "modules/me/Views/ZVMeSettingCell.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Present/UIViewControllerLWPopover.h"

using zv::s;

// Usable only once a Ref owns the screen, as shared_from_this requires.
Ref<ZVMeSettingVc> ZVMeSettingVc::me() {
    return std::static_pointer_cast<ZVMeSettingVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVMeSettingVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setTitle("设置");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // The order is tied to didSelectRowAtIndexPath, which maps row numbers to pages; moving or
    // adding a label means changing kModes and the row limits there too.
    dataAr_ = {"新消息通知", "隐私设置", "交易管理", "账户安全", "存储空间"};
    myTableView_ = zvme::rowsTable(
        me(), CGRectMake(0, 0, zv::screenWidth(), zv::screenHeight() - zvme::navBarHeight()),
        UITableViewStyle::Plain, ZVMeSettingCell::classInfo(), ZVMeSettingCell::kIdentifier);
    view()->addSubview(myTableView_);
    getMyPrivateData();
}

void ZVMeSettingVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // Repeated on each appearance, so the bar is hidden again after coming back from a pushed
    // page.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void ZVMeSettingVc::getMyPrivateData() {
    auto request = alloc<ZVUserPrivateReuqest>();
    // Held weakly, so a reply that arrives after the list is gone is dropped.
    const Weak<ZVMeSettingVc> weakSelf = me();
    request->post(JsonValue::object(), [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        // A refusal or no reply leaves the three record pages inert, quietly.
        auto reply = zvme::replyOf<ZVUserPrivateModel>(result);
        if (zvme::succeeded(reply)) self->myPrivateModel_ = reply;
    });
}

void ZVMeSettingVc::showLogoutSheet() {
    auto sheet = ZVAccountActions::shared().makeLogoutSheet();
    // Without a sheet there is nothing to present, and the tap has no effect.
    if (!sheet) return;
    lw_bottomPresentController(*this, sheet, kLogoutSheetHeight, nullptr);
}

int64_t ZVMeSettingVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 0 ? int64_t(dataAr_.size()) : 1;
}

Ref<UITableViewCell> ZVMeSettingVc::cellForRowAtIndexPath(UITableView& table,
                                                          const NSIndexPath& indexPath) {
    // Relies on viewDidLoad having registered ZVMeSettingCell under this identifier; the cast
    // result is used unchecked.
    auto cell = std::dynamic_pointer_cast<ZVMeSettingCell>(
        table.dequeueReusableCellWithIdentifier(ZVMeSettingCell::kIdentifier));
    // Cells are reused, so the label is hidden first; otherwise the one shown for the about row
    // could turn up on another row.
    cell->dlLabel()->setHidden(true);
    if (indexPath.section == 0) {
        const size_t row = size_t(indexPath.row);
        cell->titelLabel()->setText(row < dataAr_.size() ? dataAr_[row] : "");
    } else if (indexPath.section == 1) {
        cell->titelLabel()->setText("关于佐维");
        cell->dlLabel()->setHidden(false);
    } else {
        cell->titelLabel()->setText("退出登录");
    }
    return cell;
}

std::optional<CGFloat> ZVMeSettingVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(43);
}

// The same s(23) sizes the view in viewForHeaderInSection; change both together.
std::optional<CGFloat> ZVMeSettingVc::heightForHeaderInSection(UITableView&, int64_t) {
    return s(23);
}

std::optional<Ref<UIView>> ZVMeSettingVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(23)));
    header->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return header;
}

void ZVMeSettingVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Rows show no selection; a kept one would swallow the next tap on it.
    table.deselectRowAtIndexPath(indexPath, false);
    const auto self = me();
    if (indexPath.section == 0) {
        // Rows 0-2 edit the privacy record: nothing until it has arrived.
        static constexpr int64_t kModes[] = {2, 1, 3, 5, 4};
        // The row picks the page's mode from kModes: row 0 opens mode 2, row 1 mode 1 and row 3
        // mode 5. The range check keeps the lookup inside its five entries.
        const int64_t row = indexPath.row;
        if (row < 0 || row > 4) return;
        if (row <= 2) {
            if (!myPrivateModel_) return;
            ZVPrivateSettingVc::pushFromVC(self, kModes[row], myPrivateModel_);
        } else {
            // Rows 3 and 4 pass no record, so they open even when the privacy request failed.
            ZVPrivateSettingVc::pushFromVC(self, kModes[row], nullptr);
        }
    } else if (indexPath.section == 1) {
        auto about = alloc<ZVAboutZvVc>();
        about->init();
        if (auto navigation = navigationController()) navigation->pushViewController(about, true);
    } else {
        showLogoutSheet();
    }
}

void ZVAboutZvVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setTitle("关于佐维");
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(16), s(20), zv::screenWidth() - s(32), s(70)));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextColor(ColorWithHexString("#424243"));
    // Zero lets the text wrap over as many lines as fit, but the frame's height is fixed, so a
    // longer kText needs a taller frame.
    label->setNumberOfLines(0);
    label->setText(kText);
    view()->addSubview(label);
}
