#pragma once
// Screen metrics of the Me screens: full-screen tables below the navigation
// bar lose 64 points, or 88 on screens at least 812 points tall (unscaled);
// tab roots also lose the tab bar, 49 or 83 points on the same rule.
#include <string>

#include "CoreGraphics/CGGeometry.h"

namespace zvme {

bool isTallScreen();
CGFloat navBarHeight();
CGFloat tabBarHeight();

}  // namespace zvme

#include "UIKit/UIButton.h"

class UIViewController;

namespace zvme {

// A system-type button titled `title` as the right item of the screen's
// navigation bar; the caller adds its action.
Ref<UIButton> rightBarButton(UIViewController& screen, const std::string& title);

}  // namespace zvme
