// UIView: installed constraints, content priorities and fitting size.
#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "UIKit/Layout/ConstraintLayout.h"
#include "UIKit/Layout/ViewConstraintState.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

// Expands to a bare `return` completed by the caller's semicolon, so it fits only functions that
// return void.
#define PF_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace platform::detail {

// Makes the state on first use, so a view that never takes a constraint or a priority carries just
// an empty pointer. Code that only reads should use constraintStateIfAny, which allocates nothing.
ViewConstraintState& constraintState(UIView& view) {
    if (!view.constraintState_) view.constraintState_ = std::make_shared<ViewConstraintState>();
    return *view.constraintState_;
}

// Null until something has called constraintState for this view. The pointer doesn't own the
// state, which belongs to the view.
const ViewConstraintState* constraintStateIfAny(const UIView& view) {
    return view.constraintState_.get();
}

}  // namespace platform::detail

namespace {
// One count for all views, raised before it is handed out: the first installed constraint gets 1.
// A constraint that is removed and added again gets a new, higher number.
uint64_t gInstallSerial = 0;

// The view itself counts as part of its subtree. A null item gives false, since the climb never
// starts.
bool isInSubtree(const Ref<UIView>& item, const UIView* view) {
    for (auto v = item; v; v = v->superview())
        if (v.get() == view) return true;
    return false;
}

int axisIndex(UILayoutConstraintAxis axis) {
    return axis == UILayoutConstraintAxis::Vertical ? 1 : 0;
}
}  // namespace

// Refers to the live list, which addConstraint and removeConstraint change, so copy it before a
// loop that does either.
const std::vector<Ref<NSLayoutConstraint>>& UIView::constraints() const {
    static const std::vector<Ref<NSLayoutConstraint>> none;
    return constraintState_ ? constraintState_->installed : none;
}

void UIView::addConstraint(const Ref<NSLayoutConstraint>& constraint) {
    PF_VIEW_MUTATOR("UIView.addConstraint");
    if (!constraint) return;
    const Ref<UIView> first = constraint->firstItem();
    const Ref<UIView> second = constraint->secondItem();
    // Without a second attribute (a fixed width, say) a null second item is normal. With one, a
    // null second item fails the subtree test below and the constraint is refused.
    const bool hasSecond = constraint->secondAttribute() != NSLayoutAttribute::NotAnAttribute;
    if (!isInSubtree(first, this) || (hasSecond && !isInSubtree(second, this))) {
        NSLog("%s: refused %s, whose items are not in this view's tree", description().c_str(),
              constraint->description().c_str());
        return;
    }
    // A constraint sits in one view's list at a time. Adding it again to its owner changes
    // nothing, not even its serial; adding it elsewhere first takes it out of the old owner, which
    // then lays out again too.
    if (const Ref<UIView> owner = constraint->owner()) {
        if (owner.get() == this) return;
        owner->removeConstraint(constraint);
    }
    platform::detail::constraintState(*this).installed.push_back(constraint);
    constraint->owner_ = self();
    constraint->installSerial_ = ++gInstallSerial;
    platform::detail::constraintsChanged();
    setNeedsLayout();
}

void UIView::addConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    PF_VIEW_MUTATOR("UIView.addConstraints");
    for (const auto& c : constraints) addConstraint(c);
}

void UIView::removeConstraint(const Ref<NSLayoutConstraint>& constraint) {
    PF_VIEW_MUTATOR("UIView.removeConstraint");
    if (!constraint || !constraintState_) return;
    auto& installed = constraintState_->installed;
    const auto it = std::find(installed.begin(), installed.end(), constraint);
    if (it == installed.end()) return;
    const Ref<NSLayoutConstraint> keep = constraint;  // the list may hold the last reference
    installed.erase(it);
    // Goes through `keep` because `constraint` may refer to an element of `installed`, and after
    // the erase that slot no longer holds the same constraint.
    keep->owner_.reset();
    platform::detail::constraintsChanged();
    setNeedsLayout();
}

void UIView::removeConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    PF_VIEW_MUTATOR("UIView.removeConstraints");
    // A copy: `constraints` may be this view's own list.
    const auto list = constraints;
    // Each call erases from `installed`, which would break a loop running over that same vector.
    for (const auto& c : list) removeConstraint(c);
}

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
    return constraintState_ ? constraintState_->hugging[axisIndex(axis)]
                            : UILayoutPriorityDefaultLow;
}

void UIView::setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis) {
    PF_VIEW_MUTATOR("UIView.setContentHuggingPriority");
    // Kept between 1 and required, so a priority of 0 is stored as 1.
    platform::detail::constraintState(*this).hugging[axisIndex(axis)] =
        std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
    platform::detail::constraintsChanged();
    // The parent is marked, not this view, because this view's size is settled in the parent's
    // layout.
    if (auto parent = superview()) parent->setNeedsLayout();
}

UILayoutPriority UIView::contentCompressionResistancePriorityForAxis(
    UILayoutConstraintAxis axis) const {
    return constraintState_ ? constraintState_->compression[axisIndex(axis)]
                            : UILayoutPriorityDefaultHigh;
}

void UIView::setContentCompressionResistancePriority(UILayoutPriority priority,
                                                     UILayoutConstraintAxis axis) {
    PF_VIEW_MUTATOR("UIView.setContentCompressionResistancePriority");
    platform::detail::constraintState(*this).compression[axisIndex(axis)] =
        std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
    platform::detail::constraintsChanged();
    if (auto parent = superview()) parent->setNeedsLayout();
}

CGSize UIView::systemLayoutSizeFittingSize(CGSize target, UILayoutPriority horizontal,
                                           UILayoutPriority vertical) {
    // Written out instead of using PF_VIEW_MUTATOR, since this method has to return a size.
    if (PF_REQUIRE_MAIN("UIView.systemLayoutSizeFittingSize")) return CGSizeZero;
    return platform::detail::fittingSize(*this, target, horizontal, vertical);
}
