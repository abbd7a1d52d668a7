#pragma once
// Whether the app is at rest: nothing on screen is moving by itself, so a
// touch lands where a picture of the screen says it would. A driver that
// waits for this instead of sleeping a guessed time keeps working however
// loaded the machine is.
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"

class UIScrollView;

namespace automation {

// Nothing moves in any window of the application: no layer animation is
// running or waiting for its delayed start (animations that repeat forever,
// such as a spinner, never end and do not count), no navigation controller
// has a transition running or due, no controller is being presented or
// dismissed, and no scroll view is decelerating. (An animated change of a
// scroll view's offset runs on timers: it shows as offsets that change from
// one look to the next, see scrollOffsets.)
// Otherwise false, with `moving` (when given) naming the first thing found
// moving.
bool isAtRest(std::string* moving = nullptr);

// Where every scroll view of the application's windows stands, in tree
// order: two equal lists taken a turn apart say no scroll view moved.
struct ScrollOffset {
    const UIScrollView* view = nullptr;  // compared, never followed
    CGPoint offset{};
    bool operator==(const ScrollOffset& o) const {
        return view == o.view && offset.x == o.offset.x && offset.y == o.offset.y;
    }
};
std::vector<ScrollOffset> scrollOffsets();

}  // namespace automation
