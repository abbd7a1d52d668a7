#pragma once
// How much of the screen the sensor housing and the home indicator cover:
// the key window's safe-area insets, and whether the screen has a notch.
// Screens pick between their two layouts with the notch test (a bottom bar
// grows by the bottom inset on a notched screen). Computed on every read;
// main thread only.
#include "Core/NSObject.h"
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

class RXUIManage : public NSObject {
    PF_CLASS(RXUIManage, NSObject)
  public:
    // The one instance of the runtime.
    static Ref<RXUIManage> sharedManager();

    // The application's key window, or nil.
    Ref<UIWindow> keyWindow() const;
    // The key window's safe-area insets; zero without a key window.
    UIEdgeInsets safeAreaInset() const;
    // The notch test on the current status-bar orientation.
    bool isHairHead() const;

    // The notch test itself: in landscape a left inset above 0, in every
    // other orientation a top inset above 20 (taller than a classic status
    // bar).
    static bool isHairHead(UIInterfaceOrientation orientation, const UIEdgeInsets& insets);
};
