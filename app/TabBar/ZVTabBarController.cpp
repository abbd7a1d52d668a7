/*
 * Assembles the tab bar from root screens when its view loads. viewDidLoad makes the roots and
 * passes them to addChildVc, which dresses the tab item, wraps the root in a navigation controller
 * and appends it. The order of those calls is therefore the order of the tabs.
 */
#include "app/TabBar/ZVTabBarController.h"

#include "Foundation/NSAttributedString.h"
#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVNavigationStyle.h"
#include "app/Tabs/ZVTabRoots.h"
#include "modules/friends/Screens/ZVFriendRootVc.h"
#include "modules/groups/Screens/ZVGroupRootVc.h"
#include "modules/me/Applets/ZVAppletsRootVc.h"
#include "modules/me/ZVMeRootVc.h"
#include "ui/Category/UIColorHex.h"

namespace {

// The template argument must be a view controller with an init() that takes no arguments, called
// here right after allocation.
template <class T>
Ref<UIViewController> makeRoot() {
    auto vc = alloc<T>();
    vc->init();
    return vc;
}

// The icon as drawn, never tinted; nothing when the resource is missing.
UIImageRef original(const std::string& name) {
    // Without the original rendering mode the tab bar would paint the icons in its tint colour.
    auto image = UIImage::imageNamed(name);
    return image ? image->imageWithRenderingMode(UIImageRenderingMode::AlwaysOriginal) : image;
}

}  // namespace

void ZVTabBarController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::LightContent);
    addChildVc(makeRoot<ZVChatRootVc>(), "佐维", "tabbar_Chat_Normal", "tabbar_Chat_Selected");
    addChildVc(makeRoot<ZVFriendRootVc>(), "佐友", "tabbar_Friend_normal",
               "tabbar_Friend_Selected");
    addChildVc(makeRoot<ZVGroupRootVc>(), "佐群", "tabbar_Group_Normal", "tabbar_Group_Selected");
    addChildVc(makeRoot<ZVAppletsRootVc>(), "小程序", "icon_tabbar_applets_no",
               "icon_tabbar_applets_sl");
    addChildVc(makeRoot<ZVMeRootVc>(), "我的", "tabbar_Me_Normal", "tabbar_Me_Selected");
    // Index 0 is the chat tab, the first one added, so this has to follow the calls above.
    setSelectedIndex(0);
}

void ZVTabBarController::addChildVc(const Ref<UIViewController>& root, const std::string& title,
                                    const std::string& normalImage,
                                    const std::string& selectedImage) {
    // Title and icons go on the root's own item, which the navigation controller takes over as its
    // tab item once it wraps that root.
    const auto& item = root->tabBarItem();
    item->setTitle(title);
    item->setTitleTextAttributes(
        {{NSForegroundColorAttributeName, ColorWithHexString(kTitleNormalColor)}},
        UIControlState::Normal);
    item->setTitleTextAttributes(
        {{NSForegroundColorAttributeName, ColorWithHexString(kTitleSelectedColor)}},
        UIControlState::Selected);
    item->setImage(original(normalImage));
    item->setSelectedImage(original(selectedImage));

    auto navigation = alloc<UINavigationController>();
    navigation->initWithRootViewController(root);
    zv::styleNavigationBar(navigation);
    kits::installSwipeBack(navigation);
    addChildViewController(navigation);
    // Repeated with the same colour for each added tab, so the last call changes nothing.
    tabBar()->setTintColor(ColorWithHexString(kTitleSelectedColor));
}

Ref<UINavigationController> ZVTabBarController::currentNav() {
    // Null is a normal answer here; the slider's panelHost then looks for another screen to show
    // its panels on.
    return ZVAppHooks::currentNav();
}
