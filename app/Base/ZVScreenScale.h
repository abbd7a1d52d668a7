#pragma once
// Design sizes of the account screens are given for a 375 × 667 screen:
// horizontal sizes scale with the main screen's width, the few vertical
// gaps that must fit short screens with its height.
#include "CoreGraphics/CGGeometry.h"

namespace zv {

// x × W / 375.
CGFloat s(CGFloat x);
// x × H / 667.
CGFloat h(CGFloat x);
CGFloat screenWidth();
CGFloat screenHeight();

}  // namespace zv
