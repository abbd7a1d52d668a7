#pragma once
// Frame geometry by edge and corner. Unlike Width/High of UIViewFrame.h,
// width and height here read the frame (the bounding box under a
// transform). Setters keep every other field of the frame.
#include "UIKit/UIView.h"

CGPoint origin(const Ref<UIView>& view);
void setOrigin(const Ref<UIView>& view, CGPoint origin);
CGSize size(const Ref<UIView>& view);
void setSize(const Ref<UIView>& view, CGSize size);
CGFloat left(const Ref<UIView>& view);
void setLeft(const Ref<UIView>& view, CGFloat x);
CGFloat top(const Ref<UIView>& view);
void setTop(const Ref<UIView>& view, CGFloat y);
CGFloat width(const Ref<UIView>& view);
void setWidth(const Ref<UIView>& view, CGFloat width);
CGFloat height(const Ref<UIView>& view);
void setHeight(const Ref<UIView>& view, CGFloat height);
CGFloat right(const Ref<UIView>& view);
// Moves the view sideways so its right edge is at `right`.
void setRight(const Ref<UIView>& view, CGFloat right);
CGFloat bottom(const Ref<UIView>& view);
// Moves the view vertically so its bottom edge is at `bottom`.
void setBottom(const Ref<UIView>& view, CGFloat bottom);
CGPoint bottomRight(const Ref<UIView>& view);
CGPoint bottomLeft(const Ref<UIView>& view);
CGPoint topRight(const Ref<UIView>& view);

// The centre moved by `delta`.
void moveBy(const Ref<UIView>& view, CGPoint delta);
// Width and height multiplied; the top-left corner stays.
void scaleBy(const Ref<UIView>& view, CGFloat factor);
// Shrinks (never grows) to fit `size`, keeping the aspect ratio: first by
// height when taller than the target, then by width when at least as wide.
void fitInSize(const Ref<UIView>& view, CGSize size);

// A rectangle of `rect`'s size, moved by `center` minus rect's own
// midpoint: centred on `center` only when rect's origin is (0, 0).
CGRect CGRectMoveToCenter(CGRect rect, CGPoint center);
