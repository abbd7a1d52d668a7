#pragma once
// The UIImage form of an image context's contents. (UIGraphics.h hands out
// the bare CGImage; this wraps it with the context's scale.)
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"

// A snapshot of the current image context as an image whose scale is the
// context's; null when the current context is not an image context. The
// scale is read from the context's transform, so call it with the
// transform as the context began (state changes balanced by saves and
// restores), as drawing code does.
UIImageRef UIGraphicsGetUIImageFromCurrentImageContext();
