/*
 * Turns one view subtree, or all windows of the application, into indented text. The walk decides
 * for each view whether it belongs in the dump, writes its line and goes on to its subviews one
 * level deeper, appending to a single string handed down the recursion. Each line is built from
 * the view's own state plus the texts and image names found by the text sources, in a fixed order
 * of fields.
 */
#include "Automation/TreeDump.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "Automation/Query.h"
#include "Automation/TextSources.h"
#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

std::string number(double v) {
    // Anything closer than 0.005 to a whole number prints as that number: 19.998 gives 20, and
    // -0.001 gives 0 instead of -0.00.
    if (std::abs(v - std::round(v)) < 0.005) return std::to_string(std::llround(v));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    // 12.50 becomes 12.5. The loop cannot reach the decimal point, because values that would print
    // as .00 have already returned.
    std::string s = buffer;
    while (s.back() == '0') s.pop_back();
    return s;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Escaping quotes, backslashes and newlines keeps a text on its view's line and makes its
        // closing quote unambiguous.
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string hexByte(CGFloat channel) {
    char buffer[3];
    // Clamping comes first because a channel beyond 1 would need more than the two digits the
    // buffer holds. 0.5 becomes 127.5, rounds to 128 and prints as 80.
    std::snprintf(buffer, sizeof buffer, "%02X",
                  unsigned(std::lround(std::clamp<CGFloat>(channel, 0, 1) * 255)));
    return buffer;
}

std::string className(const UIView& view) {
    const ClassInfo& cls = view.objcClass();
    std::string name(cls.name());
    // A name that starts with "UI" stands alone. For others the nearest superclass with that
    // prefix is added, and if there is none the bare name is returned.
    if (name.rfind("UI", 0) == 0) return name;
    for (const ClassInfo* c = cls.superclass(); c; c = c->superclass())
        if (c->name().rfind("UI", 0) == 0) return name + ":" + std::string(c->name());
    return name;
}

bool onScreen(const Ref<UIView>& view) {
    auto window = view->window();
    if (!window) return true;  // a detached subtree has no screen to leave
    return CGRectIntersectsRect(frameInWindow(view), window->bounds());
}

// Whether the line of `view` belongs in a dump without `all`.
bool shown(const Ref<UIView>& view) {
    // Hiding a view hides its subtree too, so the subviews are not looked at.
    if (view->isHidden()) return false;
    // A view off the screen keeps its line when a descendant is on it, since subviews may lie
    // outside their parent. Without this the visible descendant would be cut from the dump along
    // with the parent.
    if (onScreen(view)) return true;
    for (const auto& sub : view->subviews())
        if (shown(sub)) return true;
    return false;
}

std::string line(const Ref<UIView>& view) {
    std::ostringstream out;
    out << className(*view);
    if (auto controller = platform::detail::owningController(*view))
        out << " [" << controller->objcClass().name() << "]";
    if (auto window = cast<UIWindow>(view); window && window->isKeyWindow()) out << " key";
    // A window's line gives its place on the screen (the keyboard's window
    // sits at the bottom); every other view's is in its window.
    const auto asWindow = cast<UIWindow>(view);
    const CGRect f = asWindow ? asWindow->frame() : frameInWindow(view);
    out << " (" << number(f.origin.x) << "," << number(f.origin.y) << "," << number(f.size.width)
        << "," << number(f.size.height) << ")";
    if (view->isHidden()) out << " hidden";
    if (view->alpha() < 1) out << " alpha=" << number(view->alpha());
    if (!view->isUserInteractionEnabled()) out << " noUI";
    if (view->clipsToBounds()) out << " clip";
    if (view->isFirstResponder()) out << " first";
    if (const auto& bg = view->backgroundColor()) {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        // Colours that cannot be expressed as RGB are left out. Alpha is added only below 1:
        // opaque red is #FF0000, half transparent red #FF000080.
        if (bg->getRed(&r, &g, &b, &a))
            out << " bg=#" << hexByte(r) << hexByte(g) << hexByte(b) << (a < 1 ? hexByte(a) : "");
    }
    for (const auto& text : textsOf(*view)) out << " " << quoted(text);
    if (view->tag() != 0) out << " tag=" << view->tag();
    if (!view->accessibilityLabel().empty()) out << " a11y=" << quoted(view->accessibilityLabel());
    if (!view->accessibilityIdentifier().empty())
        out << " id=" << quoted(view->accessibilityIdentifier());
    if (auto control = cast<UIControl>(view)) {
        // Printed for each control, also when 0, while `dis` and `hl` appear only when they apply.
        out << " sel=" << (control->isSelected() ? 1 : 0);
        if (!control->isEnabled()) out << " dis";
        if (control->isHighlighted()) out << " hl";
    }
    if (auto toggle = cast<UISwitch>(view)) out << " on=" << (toggle->isOn() ? 1 : 0);
    if (auto name = shownImageName(*view); !name.empty()) out << " image=" << quoted(name);
    if (auto name = shownBackgroundImageName(*view); !name.empty())
        out << " bgimage=" << quoted(name);
    if (auto scroll = cast<UIScrollView>(view)) {
        const CGPoint o = scroll->contentOffset();
        out << " offset=(" << number(o.x) << "," << number(o.y) << ")";
    }
    const auto keys = view->layer()->animationKeys();
    if (!keys.empty()) {
        out << " anim=[";
        for (size_t i = 0; i < keys.size(); ++i) {
            auto animation = view->layer()->animationForKey(keys[i]);
            // A key whose animation cannot be fetched is still listed, with 0s. Two entries look
            // like anim=[fade 0.25s, move 1s].
            out << (i ? ", " : "") << keys[i] << " "
                << number(animation ? animation->duration() : 0) << "s";
        }
        out << "]";
    }
    return out.str();
}

void dump(const Ref<UIView>& view, int depth, bool all, std::string& out) {
    // Returning here drops the whole subtree, which loses nothing visible because `shown` has
    // already searched the descendants.
    if (!all && !shown(view)) return;
    out.append(size_t(depth) * 2, ' ');
    out += line(view);
    out += '\n';
    for (const auto& sub : view->subviews()) dump(sub, depth + 1, all, out);
}

}  // namespace

std::string dumpTree(const DumpOptions& options) {
    std::string out;
    // A given root is dumped at depth 0 and needs no application. If it is hidden and `all` is
    // off, the result is an empty string.
    if (options.root) {
        dump(options.root, 0, options.all, out);
        return out;
    }
    auto app = UIApplication::existingApplication();
    if (!app) return out;
    for (const auto& window : app->windows()) dump(window, 0, options.all, out);
    return out;
}

}  // namespace automation
