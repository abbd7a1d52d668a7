/*
 * Sets a fixed title at load and hides the tab bar on each appearance, if there is one.
 */
#include "app/Base/ZVTextVc.h"

#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"

void ZVTextVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setTitle("测试专用");
}

void ZVTextVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}
