#pragma once
// Short frame accessors for hand-written layouts. X and Y read the frame's
// origin, but Width and High read the bounds' size, so under a transform
// they give the untransformed size; MaxWidth and MaxHigh add those to the
// frame's origin. Each setter reads the frame once and writes it back whole.
#include "UIKit/UIView.h"

CGFloat X(const Ref<UIView>& view);
CGFloat Y(const Ref<UIView>& view);
CGFloat Width(const Ref<UIView>& view);
CGFloat High(const Ref<UIView>& view);
CGFloat MaxWidth(const Ref<UIView>& view);
CGFloat MaxHigh(const Ref<UIView>& view);

void setMj_x(const Ref<UIView>& view, CGFloat x);
void setMj_y(const Ref<UIView>& view, CGFloat y);
void setMj_w(const Ref<UIView>& view, CGFloat width);
void setMj_h(const Ref<UIView>& view, CGFloat height);
