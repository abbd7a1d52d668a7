/*
 * Helpers for leaving the navigation stack, cutting text to a length and sizing a screen's
 * content; none of them keeps state between calls.
 */
#include "modules/contacts/Screens/ZVContactsCommon.h"

#include <algorithm>

#include "Foundation/NSStringUtil.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIViewController.h"
#include "app/Base/ZVScreenScale.h"

namespace zvcontacts {

void removeFromStack(const Ref<UIViewController>& screen, bool animated) {
    if (!screen) return;
    auto nav = screen->navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (std::find(stack.begin(), stack.end(), screen) == stack.end()) return;
    if (stack.back() == screen) {
        nav->popViewControllerAnimated(animated);
        return;
    }
    // With other screens above it a pop would take the wrong one, so the stack is rebuilt without
    // this screen, unanimated whatever `animated` says.
    std::vector<Ref<UIViewController>> kept;
    for (const auto& vc : stack)
        if (vc != screen) kept.push_back(vc);
    nav->setViewControllers(std::move(kept), false);
}

std::string prefixUnits(const std::string& text, uint64_t units) {
    if (utf16Length(text) <= units) return text;
    uint64_t take = units;
    const char16_t last = utf16CharacterAt(text, take - 1);
    // With a limit of 30 and a high surrogate as the 30th unit, 29 are kept.
    if (take > 0 && last >= 0xD800 && last <= 0xDBFF) --take;
    return utf16SubstringToIndex(text, take);
}

CGFloat belowNavigationBar() {
    const CGFloat H = zv::screenHeight();
    return H - (H >= 812 ? 88 : 64);
}

}  // namespace zvcontacts
