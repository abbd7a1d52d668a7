/*
 * Fills the area below the status bar with one search view and turns what it reports into
 * navigation. A single string goes to handle, which leaves the screen, pushes a chooser or opens a
 * chat; a kind with a text goes to lookUp, which opens a group or a friend. The navigation bar
 * hidden on appearing is shown again on disappearing.
 */
#include "modules/contacts/Screens/ZVMainSearchVc.h"

#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Screens/ZVSearchListView.h"
#include "ui/Category/UIColorHex.h"

void ZVMainSearchVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const CGFloat H = zv::screenHeight();
    // A screen 812 points high gives a top of 40 and a view height of 772; one of 667 gives 20 and
    // 647.
    const CGFloat top = H >= 812 ? 40 : 20;
    // Held weakly because this screen owns the view that receives the blocks; a strong capture
    // could keep both alive.
    Weak<ZVMainSearchVc> weak = std::static_pointer_cast<ZVMainSearchVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    searchView_ = alloc<ZVSearchListView>();
    searchView_->initWithFrame(CGRectMake(0, top, W, H - top), 0, [weak](const std::string& text) {
        if (auto self = weak.lock()) self->handle(text);
    });
    searchView_->setTypeBlock([weak](int64_t kind, const std::string& text) {
        if (auto self = weak.lock()) self->lookUp(kind, text);
    });
    view()->addSubview(searchView_);
}

void ZVMainSearchVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (const auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (const auto nav = navigationController()) {
        // Kept for viewWillDisappear, which may no longer reach the stack through
        // navigationController().
        shownIn_ = nav;
        nav->setNavigationBarHidden(true, animated);
    }
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::Default);
}

void ZVMainSearchVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    // While being popped the screen may already be off its stack.
    auto nav = navigationController();
    if (!nav) nav = shownIn_.lock();
    if (nav) nav->setNavigationBarHidden(false, animated);
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::LightContent);
}

void ZVMainSearchVc::handle(const std::string& text) {
    auto self = std::static_pointer_cast<ZVMainSearchVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // The markers share one channel with chat ids, so they must be tested before the fall-through
    // to pushChartVc, which takes any other string as an id.
    if (text == ZVSearchListView::kCancelMarker) {
        if (const auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    if (text == ZVSearchListView::kMassSendMarker) {
        // Without a message the forwarding chooser is the mass-send one.
        auto chooser = ZVOpeners::shared().KBForwardingViewController.make(nullptr);
        if (chooser && navigationController())
            navigationController()->pushViewController(chooser, true);
        return;
    }
    pushChartVc(text);
}

void ZVMainSearchVc::pushChartVc(const std::string& ids) {
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    ZVChatVcOpening::pushFromVC()(self, std::any(ids), [] {});
}

void ZVMainSearchVc::lookUp(int64_t kind, const std::string& text) {
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    // Kind 0 is the friend lookup; every other value is treated as a group number.
    if (kind != 0)
        ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVCWithGroupNo(self, text);
    else
        ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(self, text, JsonValue(), 1);
}
