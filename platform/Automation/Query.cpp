#include "Automation/Query.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Automation/TextSources.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

// Views fainter than this take no touches (UIView::hitTest) and show nothing.
constexpr CGFloat kInvisibleAlpha = 0.01;

bool isOfClassNamed(const UIView& view, const std::string& name) {
    for (const ClassInfo* c = &view.objcClass(); c; c = c->superclass())
        if (c->name() == name) return true;
    return false;
}

bool matches(const Ref<UIView>& view, const Query& q) {
    if (q.tag && view->tag() != *q.tag) return false;
    if (q.accessibilityIdentifier && view->accessibilityIdentifier() != *q.accessibilityIdentifier)
        return false;
    if (q.accessibilityLabel && view->accessibilityLabel() != *q.accessibilityLabel) return false;
    if (q.className && !isOfClassNamed(*view, *q.className)) return false;
    if (q.text || q.textContains) {
        const auto texts = textsOf(*view);
        if (q.text && std::find(texts.begin(), texts.end(), *q.text) == texts.end()) return false;
        if (q.textContains && std::none_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return t.find(*q.textContains) != std::string::npos;
            }))
            return false;
    }
    return !q.visibleOnly || isVisible(view);
}

void collect(const Ref<UIView>& view, const Query& q, bool includeSelf,
             std::vector<Ref<UIView>>& out) {
    if (includeSelf && matches(view, q)) out.push_back(view);
    for (const auto& sub : view->subviews()) collect(sub, q, true, out);
}

}  // namespace

std::vector<Ref<UIView>> findAll(const Query& query) {
    std::vector<Ref<UIView>> out;
    if (query.within) {
        collect(query.within, query, false, out);
        return out;
    }
    auto app = UIApplication::existingApplication();
    if (!app) return out;
    for (const auto& window : app->windows()) collect(window, query, true, out);
    return out;
}

Ref<UIView> find(const Query& query) {
    if (query.index < 0) return nullptr;
    auto all = findAll(query);
    return size_t(query.index) < all.size() ? all[size_t(query.index)] : nullptr;
}

CGRect frameInWindow(const Ref<UIView>& view) {
    return view->convertRectToView(view->bounds(), nullptr);
}

CGPoint centreInWindow(const Ref<UIView>& view) {
    const CGRect r = frameInWindow(view);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

namespace {

bool takesTouches(const Ref<UIView>& view) {
    for (Ref<UIView> v = view; v; v = v->superview())
        if (!v->isUserInteractionEnabled()) return false;
    return true;
}

// Whether `a` is drawn above `b`, two views of one window neither of which
// holds the other: the later of their branches where the branches part.
bool drawnAbove(const Ref<UIView>& a, const Ref<UIView>& b) {
    std::vector<Ref<UIView>> up, other;
    for (Ref<UIView> v = a; v; v = v->superview()) up.push_back(v);
    for (Ref<UIView> v = b; v; v = v->superview()) other.push_back(v);
    auto ia = up.rbegin();
    auto ib = other.rbegin();
    while (ia != up.rend() && ib != other.rend() && *ia == *ib) {
        ++ia;
        ++ib;
    }
    if (ia == up.rend() || ib == other.rend() || ia == up.rbegin()) return false;
    const auto& siblings = (*std::prev(ia))->subviews();
    const auto at = [&](const Ref<UIView>& v) { return std::find(siblings.begin(), siblings.end(), v); };
    return at(*ia) > at(*ib);
}

// Whether `view` with everything inside it draws nothing: no colour, border,
// picture, text or drawing of its own. Such a view over a label (a clear
// button laid over a notice to catch taps on it) hides nothing from sight.
bool seeThrough(const Ref<UIView>& view) {
    if (view->isHidden() || view->alpha() < kInvisibleAlpha) return true;
    const auto& layer = *view->layer();
    if (layer.isHidden() || layer.opacity() < kInvisibleAlpha) return true;
    if (auto colour = layer.backgroundColor(); colour && colour->alpha() >= kInvisibleAlpha)
        return false;
    if (layer.borderWidth() > 0 || layer.contents()) return false;
    if (!textsOf(*view).empty() || !shownImageName(*view).empty()) return false;
    if (auto image = cast<UIImageView>(view); image && image->image()) return false;
    // Drawing of its own: a label draws only its text, read above.
    if (view->respondsToSelector(kUIViewDrawRectSelector) && !cast<UILabel>(view)) return false;
    // Layers of its own beside its subviews' (shapes, gradients).
    if (layer.sublayers().size() > view->subviews().size()) return false;
    for (const auto& sub : view->subviews())
        if (!seeThrough(sub)) return false;
    return true;
}

}  // namespace

bool isVisible(const Ref<UIView>& view) {
    if (!view) return false;
    auto window = view->window();
    if (!window) return false;
    CGRect visible = frameInWindow(view);
    for (Ref<UIView> v = view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < kInvisibleAlpha) return false;
        if (v != view && v->clipsToBounds())
            visible = CGRectIntersection(visible, frameInWindow(v));
    }
    visible = CGRectIntersection(visible, window->bounds());
    if (CGRectIsNull(visible) || CGRectIsEmpty(visible)) return false;

    const Ref<UIView> hit = window->hitTest(centreInWindow(view), nullptr);
    // Nothing takes the touch there, or the view itself, a view inside it
    // or an ancestor passing it on: nothing covers the view.
    if (!hit || hit->isDescendantOfView(view) || view->isDescendantOfView(hit)) return true;
    // A view that takes no touches (a notice on an overlay that lets them
    // through) is passed over by the hit test: it is covered only when what
    // took the touch is drawn above it, unless that is a control that draws
    // nothing (a clear button laid over the view to catch taps on it).
    return !takesTouches(view) &&
           (!drawnAbove(hit, view) || (cast<UIControl>(hit) && seeThrough(hit)));
}

}  // namespace automation
