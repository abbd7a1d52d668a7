#pragma once
// Small helpers the Me screens and views share.
#include "UIKit/UIWindow.h"

namespace zvme {

// The application's first window, or nullptr.
Ref<UIWindow> firstWindow();
// Adds `view` on top of the first window; false when there is none.
bool addToFirstWindow(const Ref<UIView>& view);

}  // namespace zvme
