#pragma once
// The navigation-bar look shared by every tab and the login screen: white
// bar buttons and title on "#2B2F41", opaque, the title in the system font
// of 17 points scaled by the screen width.
#include "UIKit/UINavigationController.h"

namespace zv {

inline constexpr const char* kNavigationBarTint = "#FFFFFF";
inline constexpr const char* kNavigationBarBackground = "#2B2F41";

void styleNavigationBar(const Ref<UINavigationController>& navigation);

}  // namespace zv
