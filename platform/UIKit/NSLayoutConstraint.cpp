// NSLayoutConstraint: creation, activation and the mutable members.
#include "UIKit/NSLayoutConstraint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "UIKit/Layout/ConstraintLayout.h"
#include "UIKit/UIView.h"

// Usable only in functions returning void, since it expands to a bare return when PF_REQUIRE_MAIN
// reports a call off the main thread. It has to come first in a mutator, before any member is read
// or written.
#define PF_CONSTRAINT_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

// Decides which attributes may be related. Positions are split by axis, while width and height
// share Size, so a view's width can be tied to its own height.
enum class AttributeKind { None, Horizontal, Vertical, Size };

AttributeKind kindOf(NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Leading:
        case NSLayoutAttribute::Trailing:
        case NSLayoutAttribute::CenterX:
            return AttributeKind::Horizontal;
        case NSLayoutAttribute::Top:
        case NSLayoutAttribute::Bottom:
        case NSLayoutAttribute::CenterY:
            return AttributeKind::Vertical;
        case NSLayoutAttribute::Width:
        case NSLayoutAttribute::Height:
            return AttributeKind::Size;
        case NSLayoutAttribute::NotAnAttribute:
            break;
    }
    // Reached by NotAnAttribute and by any integer cast to the enum that matches no case.
    return AttributeKind::None;
}

const char* nameOf(NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left:
            return "left";
        case NSLayoutAttribute::Right:
            return "right";
        case NSLayoutAttribute::Top:
            return "top";
        case NSLayoutAttribute::Bottom:
            return "bottom";
        case NSLayoutAttribute::Leading:
            return "leading";
        case NSLayoutAttribute::Trailing:
            return "trailing";
        case NSLayoutAttribute::Width:
            return "width";
        case NSLayoutAttribute::Height:
            return "height";
        case NSLayoutAttribute::CenterX:
            return "centerX";
        case NSLayoutAttribute::CenterY:
            return "centerY";
        case NSLayoutAttribute::NotAnAttribute:
            break;
    }
    return "notAnAttribute";
}

const char* nameOf(NSLayoutRelation r) {
    switch (r) {
        case NSLayoutRelation::LessThanOrEqual:
            return "<=";
        case NSLayoutRelation::GreaterThanOrEqual:
            return ">=";
        case NSLayoutRelation::Equal:
            break;
    }
    return "==";
}

// Why the arguments make no constraint, or nullptr when they do.
const char* invalidReason(const Ref<UIView>& view1, NSLayoutAttribute attr1,
                          const Ref<UIView>& view2, NSLayoutAttribute attr2, CGFloat multiplier) {
    if (!view1) return "no first item";
    const AttributeKind k1 = kindOf(attr1);
    const AttributeKind k2 = kindOf(attr2);
    if (k1 == AttributeKind::None) return "no first attribute";
    if (k2 == AttributeKind::None) {
        if (view2) return "a second item without an attribute";
        // With nothing on the right but a constant, only a size has meaning: width == 40 passes,
        // while left == 40 is refused because it names no edge to measure from. The multiplier
        // goes unchecked on this path, as constraintWithItem does not store it.
        if (k1 != AttributeKind::Size) return "a position related to a constant";
        return nullptr;
    }
    if (!view2) return "a second attribute without an item";
    // Leading with centerX passes, as does width with height, but leading with top mixes axes and
    // is refused.
    if (k1 != k2) return "attributes of different kinds";
    // A zero multiplier would cancel the second attribute and leave a relation to a bare constant.
    if (multiplier == 0) return "a zero multiplier";
    return nullptr;
}

// Climbs from a, starting with a itself, and stops at the first view that contains b, which makes
// the result the closest one. A null b means there is no second item, so a size constraint such as
// width == 40 lands on its own view. Views in separate trees give nullptr.
Ref<UIView> commonAncestor(const Ref<UIView>& a, const Ref<UIView>& b) {
    if (!b) return a;
    for (auto v = a; v; v = v->superview())
        if (b->isDescendantOfView(v)) return v;
    return nullptr;
}

}  // namespace

Ref<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(
    const Ref<UIView>& view1, NSLayoutAttribute attr1, NSLayoutRelation relation,
    const Ref<UIView>& view2, NSLayoutAttribute attr2, CGFloat multiplier, CGFloat c) {
    if (const char* why = invalidReason(view1, attr1, view2, attr2, multiplier)) {
        NSLog("NSLayoutConstraint: no constraint for %s.%s: %s",
              platform::detail::layoutName(view1.get()).c_str(), nameOf(attr1), why);
        return nullptr;
    }
    auto constraint = alloc<NSLayoutConstraint>();
    constraint->first_ = view1;
    constraint->firstAttr_ = attr1;
    constraint->relation_ = relation;
    // Without a second attribute the defaults stay: no second item and a multiplier of 1, whatever
    // the caller passed. The other methods test secondAttr_, not the weak item, to tell the two
    // forms apart, because an item can disappear later.
    if (attr2 != NSLayoutAttribute::NotAnAttribute) {
        constraint->second_ = view2;
        constraint->secondAttr_ = attr2;
        constraint->multiplier_ = multiplier;
    }
    constraint->constant_ = c;
    return constraint;
}

void NSLayoutConstraint::activateConstraints(
    const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.activateConstraints");
    // Each entry goes through setActive on its own, in array order, so one that is refused does
    // not stop the rest. Null entries are skipped, which lets callers pass failed results of
    // constraintWithItem.
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void NSLayoutConstraint::deactivateConstraints(
    const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.deactivateConstraints");
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.setConstant");
    // Setting the same value again must not dirty the layout. An inactive constraint just stores a
    // new value, as it has no owner to lay out.
    if (constant == constant_) return;
    constant_ = constant;
    if (const Ref<UIView> owner = owner_.lock()) {
        platform::detail::constraintsChanged();
        owner->setNeedsLayout();
    }
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.setPriority");
    // Clamping comes before the comparison, so 1500 on a required constraint becomes 1000 and
    // counts as no change, and 0 is stored as 1.
    priority = std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
    if (priority == priority_) return;
    const Ref<UIView> owner = owner_.lock();
    // While installed, 250 to 750 is accepted but 1000 to 999 is refused, and the old priority
    // stays. A caller that needs such a change has to deactivate the constraint first.
    if (owner &&
        ((priority == UILayoutPriorityRequired) != (priority_ == UILayoutPriorityRequired))) {
        NSLog("%s: an installed constraint cannot change between required and optional",
              description().c_str());
        return;
    }
    priority_ = priority;
    if (owner) {
        platform::detail::constraintsChanged();
        owner->setNeedsLayout();
    }
}

void NSLayoutConstraint::setActive(bool active) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.setActive");
    if (!active) {
        // Deactivating a constraint that is not installed does nothing. The locked reference keeps
        // the owner alive for the duration of the call.
        if (const Ref<UIView> owner = owner_.lock()) owner->removeConstraint(selfRef());
        return;
    }
    // An installed constraint stays where it is, even if its items have since moved and now share
    // a closer ancestor.
    if (owner_.lock()) return;
    const Ref<UIView> first = firstItem();
    const Ref<UIView> ancestor =
        first
            ? commonAncestor(
                  first, secondAttr_ == NSLayoutAttribute::NotAnAttribute ? nullptr : secondItem())
            : nullptr;
    // The second test is needed because commonAncestor reads a null second view as "no second
    // item". Without it, a relation whose second item has been destroyed would be installed on the
    // first view.
    if (!ancestor || (secondAttr_ != NSLayoutAttribute::NotAnAttribute && !secondItem())) {
        NSLog("%s: cannot be activated: its items have no common ancestor", description().c_str());
        return;
    }
    ancestor->addConstraint(selfRef());
}

void NSLayoutConstraint::setIdentifier(std::string identifier) {
    PF_CONSTRAINT_MUTATOR("NSLayoutConstraint.setIdentifier");
    identifier_ = std::move(identifier);
}

// shared_from_this requires that a shared pointer already owns the object, so this cannot be used
// on a constraint built on the stack or from within a constructor.
Ref<NSLayoutConstraint> NSLayoutConstraint::selfRef() {
    return std::static_pointer_cast<NSLayoutConstraint>(shared_from_this());
}

std::string NSLayoutConstraint::description() const {
    char head[64];
    std::snprintf(head, sizeof head, "<NSLayoutConstraint:%p", static_cast<const void*>(this));
    std::string s = head;
    if (!identifier_.empty()) s += " '" + identifier_ + "'";
    s += " " + platform::detail::layoutName(firstItem().get()) + "." + nameOf(firstAttr_) + " " +
         nameOf(relation_) + " ";
    char number[64];
    if (secondAttr_ != NSLayoutAttribute::NotAnAttribute) {
        s += platform::detail::layoutName(secondItem().get()) + "." + nameOf(secondAttr_);
        if (multiplier_ != 1) {
            std::snprintf(number, sizeof number, "*%g", multiplier_);
            s += number;
        }
        // The sign is printed apart from the magnitude, so a constant of -8 after a multiplier of
        // 2 reads "*2 - 8" instead of "*2 + -8". A multiplier of 1 and a constant of 0 are left
        // out.
        if (constant_ != 0) {
            std::snprintf(number, sizeof number, " %c %g", constant_ < 0 ? '-' : '+',
                          std::abs(constant_));
            s += number;
        }
    } else {
        // Here the constant is the whole right-hand side, so it is written even when it is 0.
        std::snprintf(number, sizeof number, "%g", constant_);
        s += number;
    }
    if (priority_ != UILayoutPriorityRequired) {
        std::snprintf(number, sizeof number, " @%g", double(priority_));
        s += number;
    }
    return s + ">";
}
