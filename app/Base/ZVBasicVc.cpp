#include "app/Base/ZVBasicVc.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIView.h"

void ZVBasicVc::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    // An empty title with no action: the next screen's back button is the
    // arrow alone.
    auto back = alloc<UIBarButtonItem>();
    back->initWithTitle("", UIBarButtonItemStyle::Plain);
    navigationItem()->setBackBarButtonItem(back);
    setOverrideUserInterfaceStyle(UIUserInterfaceStyle::Light);
}

void ZVBasicVc::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
}
