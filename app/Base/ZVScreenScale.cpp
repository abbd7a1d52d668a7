/*
 * Scales design sizes from the main screen's bounds, read afresh on each call: at 414 points wide,
 * s(10) is 11.04.
 */
#include "app/Base/ZVScreenScale.h"

#include "UIKit/UIScreen.h"

namespace zv {

CGFloat screenWidth() {
    return UIScreen::mainScreen()->bounds().size.width;
}
CGFloat screenHeight() {
    return UIScreen::mainScreen()->bounds().size.height;
}
CGFloat s(CGFloat x) {
    return x * screenWidth() / 375.0;
}
CGFloat h(CGFloat x) {
    return x * screenHeight() / 667.0;
}

}  // namespace zv
