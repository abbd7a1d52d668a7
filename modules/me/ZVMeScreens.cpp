#include "modules/me/ZVMeScreens.h"

#include "app/Base/ZVScreenScale.h"

namespace zvme {

bool isTallScreen() {
    return zv::screenHeight() >= 812;
}

CGFloat navBarHeight() {
    return isTallScreen() ? 88 : 64;
}

CGFloat tabBarHeight() {
    return isTallScreen() ? 83 : 49;
}

}  // namespace zvme

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIViewController.h"

namespace zvme {

Ref<UIButton> rightBarButton(UIViewController& screen, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonType::System);
    button->setTitle(title, UIControlState::Normal);
    button->sizeToFit();
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(button);
    screen.navigationItem()->setRightBarButtonItem(item);
    return button;
}

}  // namespace zvme
