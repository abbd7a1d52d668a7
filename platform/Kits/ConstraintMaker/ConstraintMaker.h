#pragma once
// The layout-constraint builder screens use to write constraints as
// sentences:
//
//   kits::makeConstraints(view, [&](kits::ConstraintMaker& m) {
//       m.left.equalTo(kits::mas_right(other)).offset(8);
//       m.width.equalTo(30);
//       m.edges.equalTo(superview).inset(UIEdgeInsetsMake(8, 8, 8, 8));
//       Ref<NSLayoutConstraint> bottom = m.bottom.equalTo(superview).offset(-10);
//   });
//
// The constrained view stops translating its autoresizing mask, and each
// constraint is activated on the closest common ancestor of its views when
// the block ends. updateConstraints changes the constants of the
// constraints an earlier block made that match (same views, attributes,
// relation and priority) and adds the rest; remakeConstraints first removes
// every constraint the builder made for the view. Main thread only, like
// the views.
#include <deque>
#include <functional>
#include <vector>

#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

namespace kits {

// A view's attribute, the far side of an equation.
struct ViewAttribute {
    Ref<UIView> view;
    NSLayoutAttribute attribute = NSLayoutAttribute::NotAnAttribute;
};

ViewAttribute mas_left(const Ref<UIView>& view);
ViewAttribute mas_right(const Ref<UIView>& view);
ViewAttribute mas_top(const Ref<UIView>& view);
ViewAttribute mas_bottom(const Ref<UIView>& view);
ViewAttribute mas_leading(const Ref<UIView>& view);
ViewAttribute mas_trailing(const Ref<UIView>& view);
ViewAttribute mas_width(const Ref<UIView>& view);
ViewAttribute mas_height(const Ref<UIView>& view);
ViewAttribute mas_centerX(const Ref<UIView>& view);
ViewAttribute mas_centerY(const Ref<UIView>& view);

class ConstraintMaker;

// One equation being written (several for edges, size and center). The
// constraints exist once constraint() is read or the block ends; changes
// after that go to them.
class ConstraintDescription {
  public:
    ConstraintDescription& offset(CGFloat value);
    // Edges move inwards: top and left by +, bottom and right by −.
    ConstraintDescription& inset(UIEdgeInsets insets);
    ConstraintDescription& inset(CGFloat value);
    ConstraintDescription& priority(UILayoutPriority priority);
    // Only before the constraints exist.
    ConstraintDescription& multipliedBy(CGFloat multiplier);

    // The first constraint of this equation (nullptr when it makes none).
    Ref<NSLayoutConstraint> constraint();
    std::vector<Ref<NSLayoutConstraint>> constraints();
    operator Ref<NSLayoutConstraint>() { return constraint(); }

  private:
    friend class ConstraintMaker;
    friend class AttributeSlot;
    struct Part {
        NSLayoutAttribute attribute;
        Ref<UIView> other;
        NSLayoutAttribute otherAttribute;
        CGFloat base;  // a size given as a number
    };
    ConstraintDescription(ConstraintMaker& maker, std::vector<Part> parts)
        : maker_(maker), parts_(std::move(parts)) {}
    CGFloat constantFor(const Part& part) const;
    void resolve();
    void pushChanges();

    ConstraintMaker& maker_;
    std::vector<Part> parts_;
    CGFloat offset_ = 0;
    UIEdgeInsets insets_{};
    UILayoutPriority priority_ = UILayoutPriorityRequired;
    CGFloat multiplier_ = 1;
    bool resolved_ = false;
    std::vector<Ref<NSLayoutConstraint>> made_;
};

// m.left, m.edges …: where an equation starts.
class AttributeSlot {
  public:
    ConstraintDescription& equalTo(const Ref<UIView>& view);
    ConstraintDescription& equalTo(const ViewAttribute& other);
    // A size: that many points; a position: the superview's same attribute
    // plus that many.
    ConstraintDescription& equalTo(CGFloat value);
    ConstraintDescription& equalTo(CGSize size);

  private:
    friend class ConstraintMaker;
    AttributeSlot(ConstraintMaker& maker, std::vector<NSLayoutAttribute> attributes)
        : maker_(maker), attributes_(std::move(attributes)) {}
    ConstraintMaker& maker_;
    std::vector<NSLayoutAttribute> attributes_;
};

class ConstraintMaker {
  public:
    enum class Mode { Make, Update, Remake };
    ConstraintMaker(Ref<UIView> view, Mode mode);
    ConstraintMaker(const ConstraintMaker&) = delete;
    ConstraintMaker& operator=(const ConstraintMaker&) = delete;

    AttributeSlot left{*this, {NSLayoutAttribute::Left}};
    AttributeSlot right{*this, {NSLayoutAttribute::Right}};
    AttributeSlot top{*this, {NSLayoutAttribute::Top}};
    AttributeSlot bottom{*this, {NSLayoutAttribute::Bottom}};
    AttributeSlot leading{*this, {NSLayoutAttribute::Leading}};
    AttributeSlot trailing{*this, {NSLayoutAttribute::Trailing}};
    AttributeSlot width{*this, {NSLayoutAttribute::Width}};
    AttributeSlot height{*this, {NSLayoutAttribute::Height}};
    AttributeSlot centerX{*this, {NSLayoutAttribute::CenterX}};
    AttributeSlot centerY{*this, {NSLayoutAttribute::CenterY}};
    AttributeSlot edges{*this,
                        {NSLayoutAttribute::Top, NSLayoutAttribute::Left, NSLayoutAttribute::Bottom,
                         NSLayoutAttribute::Right}};
    AttributeSlot size{*this, {NSLayoutAttribute::Width, NSLayoutAttribute::Height}};
    AttributeSlot center{*this, {NSLayoutAttribute::CenterX, NSLayoutAttribute::CenterY}};

    // Makes (or finds) and activates every constraint written; returns them
    // in the order written.
    std::vector<Ref<NSLayoutConstraint>> install();

  private:
    friend class ConstraintDescription;
    friend class AttributeSlot;
    ConstraintDescription& describe(std::vector<ConstraintDescription::Part> parts);
    // In an update, an earlier constraint of the builder that matches.
    Ref<NSLayoutConstraint> findMatch(const ConstraintDescription::Part& part,
                                      UILayoutPriority priority) const;
    void record(const Ref<NSLayoutConstraint>& constraint);

    Ref<UIView> view_;
    Mode mode_;
    std::deque<ConstraintDescription> descriptions_;
};

using ConstraintBlock = std::function<void(ConstraintMaker&)>;

std::vector<Ref<NSLayoutConstraint>> makeConstraints(const Ref<UIView>& view,
                                                     const ConstraintBlock& block);
std::vector<Ref<NSLayoutConstraint>> updateConstraints(const Ref<UIView>& view,
                                                       const ConstraintBlock& block);
std::vector<Ref<NSLayoutConstraint>> remakeConstraints(const Ref<UIView>& view,
                                                       const ConstraintBlock& block);

// The constraints the builder made for `view` and that are still kept.
std::vector<Ref<NSLayoutConstraint>> builtConstraints(const Ref<UIView>& view);

}  // namespace kits
