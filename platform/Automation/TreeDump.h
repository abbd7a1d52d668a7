#pragma once
// The view tree as text, one line per view, indented two spaces per depth:
//
//   UIWindow key (0,0,320,480)
//     LoginView:UIView [LoginController] (0,20,320,460) bg=#FFFFFF
//       UILabel (16,40,288,21) noUI "手机号"
//       UIControl (16,80,120,44) sel=0 hl id="login"
//
// Each line: the class name (with its nearest "UI" superclass after a
// colon when the class is not a platform one), the controller whose root
// view it is in brackets, `key` for the key window, the frame in window
// coordinates, then the flags and contents that differ from the defaults:
// hidden, alpha=…, noUI (interaction off), clip, first (first responder),
// bg=#RRGGBB[AA], the texts in quotes, tag=…, a11y="…", id="…", a
// control's sel=0|1 with dis and hl, a switch's on=0|1, the names of the
// images a view shows as image="…" and bgimage="…" (images loaded by
// name), a scroll view's offset=(x,y), and the
// animations in flight as anim=[key duration s, …]. Numbers print as
// integers when whole, else with up to two decimals, so the text is the
// same from run to run and tests can compare it.
#include <string>

#include "Core/NSObject.h"

class UIView;

namespace automation {

struct DumpOptions {
    // Hidden views and views wholly outside their window (with nothing of
    // their subtree inside it) are left out unless `all`.
    bool all = false;
    // Dumps this subtree only; else every window of the application.
    Ref<UIView> root;
};

std::string dumpTree(const DumpOptions& options = {});

}  // namespace automation
