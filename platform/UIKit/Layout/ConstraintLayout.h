#pragma once
// Auto layout in the view tree: gathers the active constraints of a tree,
// turns them into solver rows, and gives the solved frames back to the
// views. Used by UIView's layout pass and fitting size.
#include <string>

#include "UIKit/UIView.h"

namespace platform::detail {

// Every change that can move a constrained view (a constraint installed or
// removed, a constant or priority, an intrinsic size, a content priority)
// calls this; the next layout pass re-solves.
void constraintsChanged();

// Held by layoutIfNeeded around its work: the outermost pass (and any pass
// after a change made during layout) solves the tree of `view` and sets
// the frames of its constrained views before any layoutSubviews runs.
class ConstraintPass {
  public:
    explicit ConstraintPass(UIView& view);
    ~ConstraintPass();
    ConstraintPass(const ConstraintPass&) = delete;
    ConstraintPass& operator=(const ConstraintPass&) = delete;
};

// `view` is leaving its superview: the constraints installed above it that
// refer to it or to a view below it go, as on the device.
void dropConstraintsLeavingWith(UIView& view);

// systemLayoutSizeFittingSize.
CGSize fittingSize(UIView& view, CGSize target, UILayoutPriority horizontal,
                   UILayoutPriority vertical);

// The intrinsic size the solver uses: cached until invalidated.
CGSize cachedIntrinsicSize(UIView& view);

}  // namespace platform::detail

namespace platform::detail {
// "UIView:0x…(identifier)", for constraint descriptions and reports.
std::string layoutName(const UIView* view);
}  // namespace platform::detail
