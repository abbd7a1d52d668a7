/*
 * Shows one card with the tenant's logo and opens the applet's web screen when it is tapped. The
 * configuration fetched on appearing fills myDataDic_, which makes the card's row exist. A tap
 * runs entWebVc, which without a token goes through loadWebView and sendLogin and is called again
 * once the token is stored. The token and the web screen are kept between taps, until the web
 * screen's token callback clears the token. What the web screen shares comes back through its
 * other callback and ends in entVcWith.
 */
#include "modules/me/Applets/ZVAppletsRootVc.h"

#include "Component/HUD/RXHUD.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "modules/me/Applets/ZVAppletsRootRequests.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "modules/me/ZVMeProfile.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace {

bool tallScreen() {
    return zv::screenHeight() >= 812;
}

// "code" as "%@" shows it: a text as it is, a whole number in decimals.
std::string codeText(const JsonValue& reply) {
    auto it = reply.find("code");
    // Without a code the text is empty and fails the "1" test in getDataList, as do a null, a
    // bool, an array and an object.
    if (it == reply.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // Drops the fraction of a whole float, so 1.0 becomes "1" and is accepted, while 1.5 stays
        // "1.5".
        if (v == static_cast<double>(static_cast<int64_t>(v)))
            return std::to_string(static_cast<int64_t>(v));
        return it->dump();
    }
    return {};
}

}  // namespace

// ---- The card ----

void ZVAppletsRootVcCell::initWithStyle(UITableViewCellStyle style,
                                        const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    // Called for its side effect: it builds the card and logo, so a new cell has its views before
    // a path is set.
    mainImageView();
}

const Ref<UIImageView>& ZVAppletsRootVcCell::cardView() {
    mainImageView();
    return card_;
}

// Builds both views on the first call. Testing logo_ alone is enough, because card_ is created in
// the same pass; cardView relies on this to return a card that exists.
const Ref<UIImageView>& ZVAppletsRootVcCell::mainImageView() {
    if (logo_) return logo_;
    const CGFloat w = zv::screenWidth();
    card_ = alloc<UIImageView>();
    card_->initWithFrame(CGRectMake(zv::s(10), 0, w - zv::s(20), zv::s(100)));
    card_->setImage(UIImage::imageNamed("icon_applets_mainIm"));
    card_->setContentMode(UIViewContentMode::ScaleAspectFill);
    // Aspect fill may draw beyond the frame; clipping cuts that off and also makes the corner
    // radius apply to the image.
    card_->setClipsToBounds(true);
    card_->layer()->setCornerRadius(zv::s(6));
    contentView()->addSubview(card_);
    logo_ = alloc<UIImageView>();
    // The frame is in the card's coordinates: 30 above and 40 high in a card of 100 leaves 30
    // below, so the logo is centred vertically.
    logo_->initWithFrame(CGRectMake(zv::s(10), zv::s(30), zv::s(200), zv::s(40)));
    logo_->setContentMode(UIViewContentMode::ScaleAspectFill);
    card_->addSubview(logo_);
    return logo_;
}

void ZVAppletsRootVcCell::addImageURLString(const std::optional<std::string>& path) {
    const auto& logo = mainImageView();
    const auto address = path ? zvapplet::logoAddress(*path) : std::nullopt;
    if (!address) {
        // A reused cell may still hold an earlier logo, so having no address must clear it.
        logo->setImage(nullptr);
        return;
    }
    jt_setImageWithURL(logo, JTWebImageURL(*address));
}

// ---- The list ----

Ref<ZVAppletsRootVc> ZVAppletsRootVc::me() {
    return std::static_pointer_cast<ZVAppletsRootVc>(shared_from_this());
}

void ZVAppletsRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const CGFloat w = zv::screenWidth();
    const CGFloat h = zv::screenHeight();
    // Height kept free for the bars: 171 on tall screens, 113 on others. A screen 812 high gets a
    // table of 641, one 667 high a table of 554.
    const CGFloat bars = tallScreen() ? 88 + 83 : 64 + 49;
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, zv::s(9), w, h - bars), UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    const auto self = me();
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVAppletsRootVcCell::classInfo(), kCellId);
    view()->addSubview(myTableView_);
    // Taken down by the reply in getDataList, whose request is started by viewWillAppear after
    // this method.
    RXHUD::showLoadingOn(view());
}

void ZVAppletsRootVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (const auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
    if (const auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    navigationItem()->setTitle(kTitle);
    // myDataDic_ is set only by an accepted reply with a data object, so until then each
    // appearance fetches again; afterwards the stored configuration is reused.
    if (!myDataDic_) getDataList();
}

void ZVAppletsRootVc::getDataList() {
    auto request = alloc<ZVAppletsRootListReuqest>();
    const Weak<ZVAppletsRootVc> weakSelf = me();
    request->fetch([weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        // A null result or a value that is not text gives nullptr, which ends in the failure toast
        // like unreadable JSON does.
        const std::string* text = result ? vsa_cast<std::string>(result->value()) : nullptr;
        auto reply = text ? ZVToolsObject::dictionaryWithJsonString(*text) : std::nullopt;
        RXHUD::hideHUDForView(self->view(), true);
        if (reply && reply->is_object() && codeText(*reply) == "1") {
            auto data = reply->find("data");
            if (data != reply->end() && data->is_object()) {
                self->myDataDic_ = *data;
                self->myTableView_->reloadData();
            }
            return;
        }
        zv::toast(kConfigFailedText, self->view());
    });
}

int64_t ZVAppletsRootVc::numberOfRowsInSection(UITableView&, int64_t) {
    return myDataDic_ ? 1 : 0;
}

Ref<UITableViewCell> ZVAppletsRootVc::cellForRowAtIndexPath(UITableView& tableView,
                                                            const NSIndexPath&) {
    auto cell = std::dynamic_pointer_cast<ZVAppletsRootVcCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) {
        cell = alloc<ZVAppletsRootVcCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, kCellId);
    }
    // Stays empty when logoMobile is missing or not text; the card is then shown without a logo
    // and can still be tapped.
    std::optional<std::string> path;
    if (myDataDic_) {
        auto logo = myDataDic_->find("logoMobile");
        if (logo != myDataDic_->end() && logo->is_string()) path = logo->get<std::string>();
    }
    cell->addImageURLString(path);
    return cell;
}

std::optional<CGFloat> ZVAppletsRootVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return zv::s(113);
}

void ZVAppletsRootVc::didSelectRowAtIndexPath(UITableView& tableView,
                                              const NSIndexPath& indexPath) {
    // The card stays tappable: a row left selected takes no second tap.
    tableView.deselectRowAtIndexPath(indexPath, false);
    entWebVc();
}

void ZVAppletsRootVc::entWebVc() {
    if (!webToken_ || webToken_->empty()) {
        loadWebView();
        return;
    }
    // Created once and pushed again on later taps, so the token and both callbacks are set anew
    // before each push.
    if (!myWebView_) {
        myWebView_ = alloc<ZVAppletsWebVc>();
        myWebView_->init();
    }
    myWebView_->setWebToken(*webToken_);
    const Weak<ZVAppletsRootVc> weakSelf = me();
    myWebView_->setBolock([weakSelf](const JsonValue& object) {
        // The object comes in by reference, so the delayed block captures its own copy. The screen
        // is looked up again after the delay, since it may have gone by then.
        Dispatch::after(kShareDelay, [weakSelf, object] {
            if (auto self = weakSelf.lock()) self->entVcWith(object);
        });
    });
    myWebView_->setTokenBolock([weakSelf](const std::string&) {
        // Clears only the token and keeps the web screen; the next tap logs in and hands it the
        // new token.
        if (auto self = weakSelf.lock()) self->webToken_.reset();
    });
    if (const auto nav = navigationController()) nav->pushViewController(myWebView_, true);
}

void ZVAppletsRootVc::loadWebView() {
    // One tap, one login.
    if (loggingIn_) return;
    // Stays set across both requests, the profile and the login. Each path that ends the attempt
    // must clear it and hide the HUD, or later taps would be ignored.
    loggingIn_ = true;
    RXHUD::showLoadingOn(view());
    const Weak<ZVAppletsRootVc> weakSelf = me();
    // The number must be this session's own: the cached profile may be
    // another account's.
    zvme::withSessionProfile([weakSelf](const Ref<KBAccountGetModel>& profile,
                                        const Ref<VSAResult>& result,
                                        const Ref<KBAccountGetModel>& reply) {
        auto self = weakSelf.lock();
        if (!self) return;
        // A missing profile and a profile without a number both give an empty text and end the
        // attempt here, before any login is sent.
        const std::string zvid = profile ? profile->zv_id.value_or("") : "";
        if (zvid.empty()) {
            self->loggingIn_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            zv::showFailure(result, reply, self->view());
            return;
        }
        self->sendLogin(zvid);
    });
}

// Expects loggingIn_ and the HUD to be set by loadWebView, and ends both when the reply arrives,
// whatever its outcome.
void ZVAppletsRootVc::sendLogin(const std::string& zvid) {
    const JsonValue params{
        {"zvid", zvid}, {"domain", ZVToolsObject::getTypeUrl()}, {"sourceid", "2"}};
    auto request = alloc<ZVAppletsWebLoadReuqest>();
    const Weak<ZVAppletsRootVc> weakSelf = me();
    request->post(params, [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->loggingIn_ = false;
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = zv::replyOf<ZVAppletsWebLoadModel>(result);
        const std::string token = reply ? reply->Token.value_or("") : "";
        // An accepted reply with an empty token counts as a failure. Passing it on would make
        // entWebVc start another login, and so on for as long as the token came back empty.
        if (zv::succeeded(reply) && !token.empty()) {
            self->webToken_ = token;
            self->entWebVc();
            return;
        }
        zv::showFailure(result, reply, self->view());
    });
}

// Starts from the key window, not from this screen: the root itself if it is a navigation
// controller, otherwise the selected tab's. A missing app, window or root, or a tab without a
// navigation controller, gives nullptr.
Ref<UINavigationController> ZVAppletsRootVc::navigationViewControllerss() {
    auto app = UIApplication::existingApplication();
    auto window = app ? app->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(root)) return nav;
    if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(root))
        return std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
    return nullptr;
}

void ZVAppletsRootVc::entVcWith(const JsonValue& object) {
    auto nav = navigationViewControllerss();
    if (!nav) {
        LOG_INFO("applets: no navigation controller in front, the share is dropped");
        return;
    }
    auto chooser = ZVOpeners::shared().KBForwardingViewController.makeForShare(object);
    // No chooser means nothing to push, and the share ends here without a message.
    if (!chooser) return;
    setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chooser, true);
}
