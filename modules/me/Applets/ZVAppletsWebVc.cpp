#include "modules/me/Applets/ZVAppletsWebVc.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

void ZVAppletsWebVc::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (const auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (const auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    XWFloatingWindowView::showWithViewController(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
    XWFloatingWindowView::notAllowedToHide(false);
}

void ZVAppletsWebVc::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (const auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    XWFloatingWindowView::showxw_floatingWindowView();
    XWFloatingWindowView::notAllowedToHide(true);
}
