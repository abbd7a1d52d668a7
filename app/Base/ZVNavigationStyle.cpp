/*
 * Gives a navigation controller's bar the app's colours, title font and back arrow. The title size
 * is worked out once, at the call: on a screen 414 points wide, s(17) gives 17 × 414 / 375, about
 * 18.8 points. A later width change needs another call.
 */
#include "app/Base/ZVNavigationStyle.h"

#include "Foundation/NSAttributedString.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"

namespace zv {

void styleNavigationBar(const Ref<UINavigationController>& navigation) {
    const auto& bar = navigation->navigationBar();
    bar->setTintColor(ColorWithHexString(kNavigationBarTint));
    bar->setBarTintColor(ColorWithHexString(kNavigationBarBackground));
    bar->setTranslucent(false);
    bar->setTitleTextAttributes({{NSFontAttributeName, UIFont::systemFontOfSize(s(17))},
                                 {NSForegroundColorAttributeName, UIColor::whiteColor()}});
    // The back button is the app's arrow, with no title (see ZVBasicVc).
    bar->setBackIndicatorImage(UIImage::imageNamed("icon_left_return"));
}

}  // namespace zv
