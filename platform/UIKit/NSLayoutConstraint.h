#pragma once
// One linear relation between two view attributes:
//   firstItem.firstAttribute  <relation>  secondItem.secondAttribute * multiplier + constant
// (without a second item: <relation> constant). A constraint is active while
// it is installed on a view, normally the closest common ancestor of its
// items; the layout pass then solves every active constraint of the tree.
// Constraints hold their items weakly: views hold their constraints, and a
// constraint whose item is gone is ignored. Mutators belong to the main
// thread; off it the call is reported and dropped.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "UIKit/UILayoutPriority.h"

class UIView;

enum class NSLayoutAttribute : int64_t {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
};

enum class NSLayoutRelation : int64_t {
    LessThanOrEqual = -1,
    Equal = 0,
    GreaterThanOrEqual = 1,
};

using NSLayoutFormatOptions = uint64_t;

class NSLayoutConstraint : public NSObject {
    PF_CLASS(NSLayoutConstraint, NSObject)
  public:
    // nullptr when the arguments make no constraint (no first item, a
    // position related to a size or to nothing, a zero multiplier on a
    // second item); the reason is logged.
    static Ref<NSLayoutConstraint> constraintWithItem(
        const Ref<UIView>& view1, NSLayoutAttribute attr1, NSLayoutRelation relation,
        const Ref<UIView>& view2, NSLayoutAttribute attr2, CGFloat multiplier, CGFloat c);
    // The visual format subset: an optional "H:" or "V:", "|" for the
    // superview's edges, "[name]" views, "[name(==N)]" or "[name(==other)]"
    // sizes, "-N-" gaps (N a number or a metric name) and views side by
    // side with no gap. Anything else is logged as a parse error and gives
    // no constraints. The constraints are returned, not activated.
    static std::vector<Ref<NSLayoutConstraint>> constraintsWithVisualFormat(
        const std::string& format, NSLayoutFormatOptions options,
        const std::map<std::string, CGFloat>& metrics,
        const std::map<std::string, Ref<UIView>>& views);

    static void activateConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<Ref<NSLayoutConstraint>>& constraints);

    Ref<UIView> firstItem() const { return first_.lock(); }
    Ref<UIView> secondItem() const { return second_.lock(); }
    NSLayoutAttribute firstAttribute() const { return firstAttr_; }
    NSLayoutAttribute secondAttribute() const { return secondAttr_; }
    NSLayoutRelation relation() const { return relation_; }
    CGFloat multiplier() const { return multiplier_; }

    CGFloat constant() const { return constant_; }
    // Marks the layout of the constraint's view dirty.
    void setConstant(CGFloat constant);
    UILayoutPriority priority() const { return priority_; }
    // Clamped to 1...1000. Once installed, a constraint may not change
    // between required and optional (refused and logged).
    void setPriority(UILayoutPriority priority);

    // Installed on a view.
    bool isActive() const { return owner_.lock() != nullptr; }
    // Installs on the closest common ancestor of the items (refused and
    // logged when they have none), or removes from where it is installed.
    void setActive(bool active);

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier);

    // The view it is installed on, or nullptr.
    Ref<UIView> owner() const { return owner_.lock(); }
    // Ascends with each installation; the solver gives way on the most
    // recently installed of conflicting required constraints.
    uint64_t installSerial() const { return installSerial_; }

    // "<NSLayoutConstraint:0x… UIView:0x….width == 40 @999>" with the
    // identifier and view names where they are set.
    std::string description() const override;

  private:
    friend class UIView;
    Ref<NSLayoutConstraint> selfRef();

    Weak<UIView> first_;
    Weak<UIView> second_;
    NSLayoutAttribute firstAttr_ = NSLayoutAttribute::NotAnAttribute;
    NSLayoutAttribute secondAttr_ = NSLayoutAttribute::NotAnAttribute;
    NSLayoutRelation relation_ = NSLayoutRelation::Equal;
    CGFloat multiplier_ = 1;
    CGFloat constant_ = 0;
    UILayoutPriority priority_ = UILayoutPriorityRequired;
    std::string identifier_;
    Weak<UIView> owner_;
    uint64_t installSerial_ = 0;
};
