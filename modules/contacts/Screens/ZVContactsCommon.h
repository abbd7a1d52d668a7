#pragma once
// Small helpers the contacts screens share.
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UIViewController;

namespace zvcontacts {

// Takes `screen` off its navigation stack, wherever it stands there, and
// nothing else: a screen the opener pushed over it, or the one under it,
// stays. Nothing happens when it is no longer on a stack.
void removeFromStack(const Ref<UIViewController>& screen, bool animated);

// The first `units` UTF-16 units of `text`, one fewer rather than half of a
// surrogate pair.
std::string prefixUnits(const std::string& text, uint64_t units);

// The height below the navigation bar: the screen less 64, or 88 on screens
// 812 high or taller.
CGFloat belowNavigationBar();

}  // namespace zvcontacts
