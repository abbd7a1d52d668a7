#pragma once
// What the screens ask of the app shell without linking it: the navigation
// controller of the selected tab, and whether the device is online.
//
// The shell answers both from here: ZVTabBarController::currentNav() calls
// currentNav(), and the app delegate's network watch sets the online flag
// (tests set it directly). The flag lives in the current runtime, so a
// runtime reset puts it back to offline until the next report.
#include "Core/NSObject.h"

class UINavigationController;

namespace ZVAppHooks {

// The selected tab's navigation controller while the key window's root is a
// tab bar controller; nullptr otherwise (the login screen, no window, a
// selected tab that is no navigation controller). Main thread only.
Ref<UINavigationController> currentNav();

// Online as the last reachability report said (reachable over Wi-Fi or the
// cellular network); false before the first report.
bool haveInternet();
void setHaveInternet(bool online);

}  // namespace ZVAppHooks
