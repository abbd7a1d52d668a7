/*
 * Reads edges, corners and sizes from a view's frame and writes them back. The setters, scaleBy
 * and fitInSize go through editFrame, while moveBy works on the centre instead. Right and bottom
 * are not stored but derived from origin plus size, so setting them moves the view and leaves its
 * size alone. Views must not be null.
 */
#include "ui/Category/UIViewGeometry.h"

namespace {
// Copies the frame, lets `edit` change the copy and assigns it once, so the view never passes
// through a half-edited frame.
template <class F>
void editFrame(const Ref<UIView>& view, F&& edit) {
    CGRect f = view->frame();
    edit(f);
    view->setFrame(f);
}
}  // namespace

CGPoint origin(const Ref<UIView>& view) {
    return view->frame().origin;
}
void setOrigin(const Ref<UIView>& view, CGPoint origin) {
    editFrame(view, [&](CGRect& f) { f.origin = origin; });
}
CGSize size(const Ref<UIView>& view) {
    return view->frame().size;
}
void setSize(const Ref<UIView>& view, CGSize size) {
    editFrame(view, [&](CGRect& f) { f.size = size; });
}
CGFloat left(const Ref<UIView>& view) {
    return view->frame().origin.x;
}
void setLeft(const Ref<UIView>& view, CGFloat x) {
    editFrame(view, [&](CGRect& f) { f.origin.x = x; });
}
CGFloat top(const Ref<UIView>& view) {
    return view->frame().origin.y;
}
void setTop(const Ref<UIView>& view, CGFloat y) {
    editFrame(view, [&](CGRect& f) { f.origin.y = y; });
}
CGFloat width(const Ref<UIView>& view) {
    return view->frame().size.width;
}
void setWidth(const Ref<UIView>& view, CGFloat width) {
    editFrame(view, [&](CGRect& f) { f.size.width = width; });
}
CGFloat height(const Ref<UIView>& view) {
    return view->frame().size.height;
}
void setHeight(const Ref<UIView>& view, CGFloat height) {
    editFrame(view, [&](CGRect& f) { f.size.height = height; });
}
CGFloat right(const Ref<UIView>& view) {
    const CGRect f = view->frame();
    return f.origin.x + f.size.width;
}
void setRight(const Ref<UIView>& view, CGFloat right) {
    // Shifts x by the distance between the wanted and the present right edge: with x = 10, width =
    // 50 and right = 100 the shift is 40, giving x = 50.
    editFrame(view,
              [&](CGRect& f) { f.origin.x = f.origin.x + (right - (f.origin.x + f.size.width)); });
}
CGFloat bottom(const Ref<UIView>& view) {
    const CGRect f = view->frame();
    return f.origin.y + f.size.height;
}
void setBottom(const Ref<UIView>& view, CGFloat bottom) {
    editFrame(view, [&](CGRect& f) { f.origin.y = bottom - f.size.height; });
}
CGPoint bottomRight(const Ref<UIView>& view) {
    const CGRect f = view->frame();
    return CGPointMake(f.origin.x + f.size.width, f.origin.y + f.size.height);
}
CGPoint bottomLeft(const Ref<UIView>& view) {
    const CGRect f = view->frame();
    return CGPointMake(f.origin.x, f.origin.y + f.size.height);
}
CGPoint topRight(const Ref<UIView>& view) {
    const CGRect f = view->frame();
    return CGPointMake(f.origin.x + f.size.width, f.origin.y);
}

// The centre stays meaningful under a transform, when the frame is only a bounding box, so the
// move works for rotated or scaled views too.
void moveBy(const Ref<UIView>& view, CGPoint delta) {
    const CGPoint c = view->center();
    view->setCenter(CGPointMake(c.x + delta.x, c.y + delta.y));
}
void scaleBy(const Ref<UIView>& view, CGFloat factor) {
    editFrame(view, [&](CGRect& f) {
        f.size.width *= factor;
        f.size.height *= factor;
    });
}
void fitInSize(const Ref<UIView>& view, CGSize target) {
    // The width test sees the width already reduced by the height step. A 400 × 200 view in a 100
    // × 100 target first becomes 200 × 100, then 100 × 50; a 200 × 400 one becomes 50 × 100 and
    // skips the second step.
    editFrame(view, [&](CGRect& f) {
        CGFloat w = f.size.width, h = f.size.height;
        // The zero tests here and below keep the divisions defined; a zero side is left as it is.
        if (h != 0 && h > target.height) {
            const CGFloat k = target.height / h;
            w *= k;
            h *= k;
        }
        // An equal width passes too, but then the factor is 1 and nothing changes.
        if (w != 0 && w >= target.width) {
            const CGFloat k = target.width / w;
            w *= k;
            h *= k;
        }
        f.size = CGSizeMake(w, h);
    });
}

CGRect CGRectMoveToCenter(CGRect rect, CGPoint center) {
    return CGRectMake(center.x - CGRectGetMidX(rect), center.y - CGRectGetMidY(rect),
                      rect.size.width, rect.size.height);
}
