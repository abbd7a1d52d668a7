/*
 * Runs the tab's root screen and the profile fetches behind it. init registers for the
 * frozen-account notification and sends both requests before the tab need be shown; viewDidLoad
 * then builds the rows, header and table. Loading, appearing and pulling to refresh all meet in
 * getSelfInformation, whose successful reply updates the header, myModel_ and the session in turn.
 * The rows come from two parallel lists in dataAr_, and the row index also selects what a tap
 * opens.
 */
#include "modules/me/ZVMeRootVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Profile/ZVBaseConfigGetReuqest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVAccountActions.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Profile/ZVInformationVc.h"
#include "modules/me/Settings/ZVMeSettingVc.h"
#include "modules/me/Views/ZVMeTexts.h"
#include "modules/me/ZVMeProfile.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {

// Compares account numbers without regard to letter case, so "AB1" matches "ab1". An absent number
// matches nothing, not even another absent one.
bool sameNumber(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b || a->size() != b->size()) return false;
    // The casts to unsigned char are needed because std::tolower is undefined for negative values,
    // which bytes outside ASCII can be where char is signed.
    for (size_t i = 0; i < a->size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*a)[i])) !=
            std::tolower(static_cast<unsigned char>((*b)[i])))
            return false;
    return true;
}

}  // namespace

void ZVMeRootell::initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    iconImage_ = alloc<UIImageView>();
    iconImage_->initWithFrame(CGRectMake(s(15), s(10), s(20), s(20)));
    contentView()->addSubview(iconImage_);
    titelLabel_ = alloc<UILabel>();
    // The title starts at s(15) + s(20) + s(10), just right of the icon, so moving the icon moves
    // the title too.
    titelLabel_->initWithFrame(
        CGRectMake(CGRectGetMaxX(iconImage_->frame()) + s(10), s(10), s(150), s(20)));
    titelLabel_->setFont(UIFont::systemFontOfSize(15));
    titelLabel_->setTextColor(ColorWithHexString("#424243"));
    contentView()->addSubview(titelLabel_);
    auto arrow = alloc<UIImageView>();
    // With 14 above, 12 for the arrow and 14 below, it is centred in the row height of s(40) given
    // by heightForRowAtIndexPath; change both together.
    arrow->initWithFrame(CGRectMake(zv::screenWidth() - s(27), s(14), s(12), s(12)));
    arrow->setImage(UIImage::imageNamed("icon_Me_entrance"));
    contentView()->addSubview(arrow);
}

void ZVMeRootell::setTitleString(const std::string& title, const std::string& iconImage) {
    titelLabel_->setText(title);
    // An empty name clears the image on purpose: a reused cell would otherwise keep the icon of
    // the row it showed before.
    iconImage_->setImage(iconImage.empty() ? nullptr : UIImage::imageNamed(iconImage));
}

// Gives a shared pointer to this screen. The screen must already be owned by one, so init may use
// it but a constructor may not.
Ref<ZVMeRootVc> ZVMeRootVc::me() {
    return std::static_pointer_cast<ZVMeRootVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVMeRootVc::init() {
    ZVBasicVc::init();
    const Weak<ZVMeRootVc> weakSelf = me();
    // The observer holds the screen weakly, so the registration does not keep it alive, and a
    // notification arriving after its end does nothing.
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kOutLongfreeze, nullptr,
                                                       [weakSelf](const NSNotification&) {
                                                           if (auto self = weakSelf.lock())
                                                               self->outLogingVc();
                                                       });
    getSelfInformation();
    getConfligData();
}

bool ZVMeRootVc::showsDebugRow() {
    return showsDebugRow(*NSBundle::mainBundle());
}

// Hides the row only for a boolean true. A missing file, an unreadable one, a missing key or a
// value of another type, such as the text "true", leaves the row visible.
bool ZVMeRootVc::showsDebugRow(const NSBundle& bundle) {
    const std::string path = bundle.pathForResource("backdoor", "plist");
    if (path.empty()) return true;
    auto settings = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!settings || !settings->is_object()) return true;
    auto hide = settings->find("hideDebugRow");
    // The order matters: the end() test must come first, because the others dereference the
    // iterator.
    return hide == settings->end() || !hide->is_boolean() || !hide->get<bool>();
}

void ZVMeRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    // The first list holds titles and the second icon names, matched by index. Add to both or
    // neither, since cellForRowAtIndexPath reads the same index in each.
    dataAr_ = {{"设置"}, {"icon_Me_MoreSetting"}};
    if (showsDebugRow()) {
        dataAr_[0].push_back(kDebugRow);
        dataAr_[1].push_back("");
    }
    // Must precede the cached fill below, because upDataInformation returns early while there is
    // no header.
    addView();
    // The overlay stays until a profile reply hides it, whether that reply succeeded or not.
    RXHUD::showLoadingOn(view());
    // The cached profile only when it is this session's account's: a
    // partner-account session has no number to check it against yet.
    auto cached = KBAccountGetModel::getData();
    const auto number = RXLogonSingleton::shared()->zv_id();
    if (cached && number && !number->empty() && sameNumber(cached->zv_id, number))
        upDataInformation(cached);
}

void ZVMeRootVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
    navigationItem()->setTitle("我的");
    getSelfInformation();
}

void ZVMeRootVc::addView() {
    const CGFloat W = zv::screenWidth();
    headView_ = alloc<ZVMeRootHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(125)));
    const Weak<ZVMeRootVc> weakSelf = me();
    // myModel_ is read at the time of the tap, so the profile screen gets the latest fetched
    // record. The cached profile fills only the header, so before the first successful reply the
    // record passed is null.
    headView_->setBlock([weakSelf](const std::string&) {
        if (auto self = weakSelf.lock())
            ZVInformationVc::pushFromVC(self, self->myModel_, [](const std::string&) {});
    });

    // A tab root loses both bars: a screen 812 points tall leaves 812 - 88 - 83 = 641 for the
    // table, one of 667 leaves 667 - 64 - 49 = 554.
    myTableView_ = zvme::rowsTable(
        me(), CGRectMake(0, 0, W, zv::screenHeight() - zvme::navBarHeight() - zvme::tabBarHeight()),
        UITableViewStyle::Grouped, ZVMeRootell::classInfo(), ZVMeRootell::kIdentifier);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);

    // The screen owns the refresh header and the header keeps this action, so a strong reference
    // here would form a cycle.
    refresh_ = RefreshHeader::headerWithAction([weakSelf] {
        if (auto self = weakSelf.lock()) self->getSelfInformation();
    });
    refresh_->attach(myTableView_);
}

void ZVMeRootVc::getSelfInformation() {
    auto request = alloc<KBAccountGetReuqest>();
    // The reply keeps the screen until it has been handled.
    const auto self = me();
    request->post(JsonValue::object(), [self](const Ref<VSAResult>& result) {
        // A tab never shown builds its view here, with its load steps.
        RXHUD::hideHUDForView(self->view(), true);
        // The view() call above comes first for a reason: if it has just loaded the view, addView
        // has also set refresh_ and the header that upDataInformation needs.
        if (self->refresh_) self->refresh_->endRefreshing();
        auto reply = zvme::replyOf<KBAccountGetModel>(result);
        // Only a successful reply touches the header, myModel_ and the session; after a failure
        // the previous profile stays in place.
        if (zvme::succeeded(reply)) {
            self->upDataInformation(reply);
            self->myModel_ = reply;
            zvme::applyFetchedProfile(reply);
            return;
        }
        // A background fetch: a refusal is told, silence stays silent.
        if (reply && reply->m && !reply->m->empty()) zvme::toast(*reply->m, self->view());
    });
}

void ZVMeRootVc::upDataInformation(const Ref<KBAccountGetModel>& record) {
    // Without a loaded view there is no header to fill, so the call is simply dropped.
    if (!record || !headView_) return;
    headView_->headLabel()->relaodDataWith(record->user_name, record->user_id);
    headView_->nameLabel()->setText(record->user_name.value_or(""));
    headView_->detailsLabel()->setText(
        zvme::format(ZVMeRootHeadView::kNumberFormat, record->zv_id));
    // Here the number line is part of the card: a tap opens the profile.
    headView_->detailsLabel()->setUserInteractionEnabled(false);
}

void ZVMeRootVc::outLogingVc() {
    ZVAccountActions::shared().signOutWith(kFrozenText);
}

// The reply handler captures nothing, so this request does not hold the screen. On failure nothing
// is saved and the user is not told.
void ZVMeRootVc::getConfligData() {
    auto request = alloc<ZVBaseConfigGetReuqest>();
    request->post(JsonValue::object(), [](const Ref<VSAResult>& result) {
        auto reply = zvme::replyOf<ZVBaseConfigGModel>(result);
        LOG_INFO("me: limits %s", zvme::succeeded(reply) ? "fetched" : "not fetched");
        if (zvme::succeeded(reply)) reply->saveData();
    });
}

int64_t ZVMeRootVc::numberOfRowsInSection(UITableView&, int64_t) {
    // dataAr_ is empty until viewDidLoad, and indexing its first list before then would be out of
    // range.
    return dataAr_.empty() ? 0 : int64_t(dataAr_[0].size());
}

Ref<UITableViewCell> ZVMeRootVc::cellForRowAtIndexPath(UITableView& table,
                                                       const NSIndexPath& indexPath) {
    // Relies on addView having registered ZVMeRootell under this same identifier; change the class
    // and the identifier in both places.
    auto cell = std::dynamic_pointer_cast<ZVMeRootell>(
        table.dequeueReusableCellWithIdentifier(ZVMeRootell::kIdentifier));
    const size_t row = size_t(indexPath.row);
    cell->setTitleString(dataAr_[0][row], dataAr_[1][row]);
    return cell;
}

std::optional<CGFloat> ZVMeRootVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(40);
}

void ZVMeRootVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Rows show no selection; a kept one would swallow the next tap on it.
    table.deselectRowAtIndexPath(indexPath, false);
    auto navigation = navigationController();
    if (!navigation) return;
    // Row 0 is the settings row in every build. Any other row is the API-host row, which does
    // nothing when makeHostSwitch returns null.
    if (indexPath.row == 0) {
        auto settings = alloc<ZVMeSettingVc>();
        settings->init();
        navigation->pushViewController(settings, true);
    } else if (auto hostSwitch = ZVAccountActions::shared().makeHostSwitch()) {
        navigation->pushViewController(hostSwitch, true);
    }
}
