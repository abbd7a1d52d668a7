#pragma once
// Views with known intrinsic sizes and a one-call constraint helper for the
// auto layout tests.
#include <cmath>
#include <string>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKitTestSupport.h"

namespace uikittest {

// A view whose intrinsic size is whatever the test sets.
class SizedView : public UIView {
    PF_CLASS(SizedView, UIView)
  public:
    CGSize size{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    CGSize intrinsicContentSize() const override { return size; }
};

// Text that wraps: one line is `lineWidth` wide and `lineHeight` high, and a
// narrower width takes as many lines as it needs.
class WrappingView : public UIView {
    PF_CLASS(WrappingView, UIView)
  public:
    CGFloat lineWidth = 200;
    CGFloat lineHeight = 20;
    CGSize intrinsicContentSize() const override { return CGSizeMake(lineWidth, lineHeight); }
    std::optional<CGFloat> intrinsicHeightForWidth(CGFloat width) const override {
        if (width <= 0) return lineHeight;
        return lineHeight * std::ceil(lineWidth / width - 1e-9);
    }
};

// Made and activated: a.attrA == b.attrB + c (b may be nullptr).
inline Ref<NSLayoutConstraint> pin(const Ref<UIView>& a, NSLayoutAttribute attrA,
                                   const Ref<UIView>& b, NSLayoutAttribute attrB, CGFloat c = 0,
                                   UILayoutPriority priority = UILayoutPriorityRequired) {
    auto k =
        NSLayoutConstraint::constraintWithItem(a, attrA, NSLayoutRelation::Equal, b, attrB, 1, c);
    if (!k) return nullptr;
    k->setPriority(priority);
    k->setActive(true);
    return k;
}

inline Ref<NSLayoutConstraint> pinSize(const Ref<UIView>& a, NSLayoutAttribute attr, CGFloat c,
                                       UILayoutPriority priority = UILayoutPriorityRequired) {
    return pin(a, attr, nullptr, NSLayoutAttribute::NotAnAttribute, c, priority);
}

// A subview whose frame comes from constraints.
template <class T = UIView>
Ref<T> constrainedSubview(const Ref<UIView>& parent, std::string name) {
    auto v = makeView<T>(CGRectZero, std::move(name));
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

}  // namespace uikittest
