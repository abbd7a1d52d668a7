/*
 * Reads and writes a view's position and size through free functions. The view is dereferenced
 * unchecked, so it must not be null.
 */
#include "ui/Category/UIViewFrame.h"

CGFloat X(const Ref<UIView>& view) {
    return view->frame().origin.x;
}
CGFloat Y(const Ref<UIView>& view) {
    return view->frame().origin.y;
}
CGFloat Width(const Ref<UIView>& view) {
    return view->bounds().size.width;
}
CGFloat High(const Ref<UIView>& view) {
    return view->bounds().size.height;
}
CGFloat MaxWidth(const Ref<UIView>& view) {
    // With x = 10 and a bounds width of 100 this gives 110, whatever scale the view's transform
    // applies.
    return X(view) + Width(view);
}
CGFloat MaxHigh(const Ref<UIView>& view) {
    return Y(view) + High(view);
}

void setMj_x(const Ref<UIView>& view, CGFloat x) {
    CGRect f = view->frame();
    f.origin.x = x;
    view->setFrame(f);
}
void setMj_y(const Ref<UIView>& view, CGFloat y) {
    CGRect f = view->frame();
    f.origin.y = y;
    view->setFrame(f);
}
void setMj_w(const Ref<UIView>& view, CGFloat width) {
    // Writes the frame's width, while Width reads the bounds', so under a transform the two can
    // differ.
    CGRect f = view->frame();
    f.size.width = width;
    view->setFrame(f);
}
void setMj_h(const Ref<UIView>& view, CGFloat height) {
    CGRect f = view->frame();
    f.size.height = height;
    view->setFrame(f);
}
