/*
 * Works out the bar heights from the screen height and builds small controls that the screens
 * share. Both bar heights depend on the one test in isTallScreen, so they switch together. The
 * control builders attach what they make before returning it.
 */
#include "modules/me/ZVMeScreens.h"

#include "app/Base/ZVScreenScale.h"

namespace zvme {

bool isTallScreen() {
    // The limit itself counts as tall: 812 gives bars of 88 and 83, while 811 gives 64 and 49.
    return zv::screenHeight() >= 812;
}

CGFloat navBarHeight() {
    return isTallScreen() ? 88 : 64;
}

CGFloat tabBarHeight() {
    return isTallScreen() ? 83 : 49;
}

}  // namespace zvme

#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "ui/Category/UIColorHex.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIViewController.h"

namespace zvme {

Ref<UIButton> rightBarButton(UIViewController& screen, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonType::System);
    button->setTitle(title, UIControlState::Normal);
    // Sizing has to follow the title, since the button's size is taken from it.
    button->sizeToFit();
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(button);
    screen.navigationItem()->setRightBarButtonItem(item);
    return button;
}

Ref<UILabel> editorCaption(UIView& view, const std::string& text) {
    auto caption = alloc<UILabel>();
    caption->initWithFrame(CGRectMake(zv::s(15), 0, zv::s(100), zv::s(38)));
    caption->setFont(UIFont::systemFontOfSize(zv::s(12)));
    caption->setTextColor(ColorWithHexString("#9D9D9D"));
    caption->setText(text);
    view.addSubview(caption);
    return caption;
}

}  // namespace zvme
