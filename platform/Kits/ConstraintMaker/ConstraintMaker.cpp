// The layout-constraint builder.
#include "Kits/ConstraintMaker/ConstraintMaker.h"

#include <any>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"

namespace kits {
namespace {

// The builder's constraints of a view, kept on the view.
const char kBuiltKey = 0;

using Built = std::vector<Ref<NSLayoutConstraint>>;

Built builtOf(const UIView& view) {
    // The address of kBuiltKey is the key; its value is not used. The pointer form of any_cast
    // gives null for an absent list, which reads as empty. The list returned is a copy, so changes
    // must go back through setBuilt.
    const std::any value = view.associated(&kBuiltKey);
    if (const Built* list = std::any_cast<Built>(&value)) return *list;
    return {};
}

void setBuilt(UIView& view, Built list) {
    view.setAssociated(&kBuiltKey, std::any(std::move(list)));
}

bool isSize(NSLayoutAttribute a) {
    return a == NSLayoutAttribute::Width || a == NSLayoutAttribute::Height;
}

// Shared path of make, update and remake: the block only describes, and install() then creates and
// activates. The maker and its descriptions end with this call, so a block must not keep
// references to them; the returned constraints are what to hold on to.
std::vector<Ref<NSLayoutConstraint>> run(const Ref<UIView>& view, const ConstraintBlock& block,
                                         ConstraintMaker::Mode mode) {
    if (PF_REQUIRE_MAIN("kits.ConstraintMaker")) return {};
    if (!view || !block) return {};
    ConstraintMaker maker(view, mode);
    block(maker);
    return maker.install();
}

}  // namespace

// The mas_ functions pair a view with one of its attributes, so that a slot can be tied to a
// different attribute of another view: a top slot set equalTo(mas_bottom(header)) puts the top at
// the header's bottom.
ViewAttribute mas_left(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Left};
}
ViewAttribute mas_right(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Right};
}
ViewAttribute mas_top(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Top};
}
ViewAttribute mas_bottom(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Bottom};
}
ViewAttribute mas_leading(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Leading};
}
ViewAttribute mas_trailing(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Trailing};
}
ViewAttribute mas_width(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Width};
}
ViewAttribute mas_height(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::Height};
}
ViewAttribute mas_centerX(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::CenterX};
}
ViewAttribute mas_centerY(const Ref<UIView>& view) {
    return {view, NSLayoutAttribute::CenterY};
}

// ---- AttributeSlot ----

ConstraintDescription& AttributeSlot::equalTo(const Ref<UIView>& view) {
    // One part per attribute in the slot, each tied to the same attribute of the other view, so a
    // slot of left and right yields two constraints.
    std::vector<ConstraintDescription::Part> parts;
    for (auto a : attributes_) parts.push_back({a, view, a, 0});
    return maker_.describe(std::move(parts));
}

ConstraintDescription& AttributeSlot::equalTo(const ViewAttribute& other) {
    std::vector<ConstraintDescription::Part> parts;
    for (auto a : attributes_) parts.push_back({a, other.view, other.attribute, 0});
    return maker_.describe(std::move(parts));
}

ConstraintDescription& AttributeSlot::equalTo(CGFloat value) {
    std::vector<ConstraintDescription::Part> parts;
    for (auto a : attributes_) {
        // A number is a plain constant for width and height, but a distance from the same edge or
        // centre of the superview for the rest: left with 10 means superview left + 10. The
        // superview is read now, so the view must be added to it first. The sign is kept as given,
        // so right with 10 lies 10 beyond the superview's right edge.
        if (isSize(a))
            parts.push_back({a, nullptr, NSLayoutAttribute::NotAnAttribute, value});
        else
            parts.push_back({a, maker_.view_->superview(), a, value});
    }
    return maker_.describe(std::move(parts));
}

ConstraintDescription& AttributeSlot::equalTo(CGSize size) {
    std::vector<ConstraintDescription::Part> parts;
    for (auto a : attributes_) {
        // A slot of width and height given 40 x 20 becomes width 40 and height 20.
        const CGFloat value = a == NSLayoutAttribute::Height ? size.height : size.width;
        parts.push_back({a, nullptr, NSLayoutAttribute::NotAnAttribute, value});
    }
    return maker_.describe(std::move(parts));
}

// ---- ConstraintDescription ----

CGFloat ConstraintDescription::constantFor(const Part& part) const {
    CGFloat inset = 0;
    switch (part.attribute) {
        case NSLayoutAttribute::Top:
            inset = insets_.top;
            break;
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading:
            inset = insets_.left;
            break;
        case NSLayoutAttribute::Bottom:
            inset = -insets_.bottom;
            break;
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing:
            inset = -insets_.right;
            break;
        default:
            break;
    }
    return part.base + offset_ + inset;
}

ConstraintDescription& ConstraintDescription::offset(CGFloat value) {
    // Replaces an earlier offset rather than adding to it, but keeps the base: equalTo(10) with
    // offset 5 gives 15, and a later offset 7 gives 17.
    offset_ = value;
    pushChanges();
    return *this;
}

ConstraintDescription& ConstraintDescription::inset(UIEdgeInsets insets) {
    insets_ = insets;
    pushChanges();
    return *this;
}

ConstraintDescription& ConstraintDescription::inset(CGFloat value) {
    return inset(UIEdgeInsets{value, value, value, value});
}

ConstraintDescription& ConstraintDescription::priority(UILayoutPriority priority) {
    priority_ = priority;
    pushChanges();
    return *this;
}

ConstraintDescription& ConstraintDescription::multipliedBy(CGFloat multiplier) {
    // A layout constraint's multiplier is fixed at creation, so it cannot be pushed like the
    // constant and priority. Asking for constraint() inside the block already creates it, so
    // multipliedBy has to come before that.
    if (resolved_) {
        NSLog("ConstraintMaker: multipliedBy after the constraint was made is ignored");
        return *this;
    }
    multiplier_ = multiplier;
    return *this;
}

// Gives the first constraint when the slot held several attributes; constraints() gives them all.
Ref<NSLayoutConstraint> ConstraintDescription::constraint() {
    resolve();
    return made_.empty() ? nullptr : made_.front();
}

std::vector<Ref<NSLayoutConstraint>> ConstraintDescription::constraints() {
    resolve();
    return made_;
}

// Before resolve() there is nothing made and the loop does nothing; the new values are picked up
// at creation. Afterwards this is how a later offset, inset or priority reaches constraints that
// already exist.
void ConstraintDescription::pushChanges() {
    for (size_t i = 0; i < made_.size(); ++i) {
        made_[i]->setConstant(constantFor(parts_[i]));
        made_[i]->setPriority(priority_);
    }
}

// Creation waits until here because the modifiers are chained after equalTo, when the description
// already exists. It runs once; later calls reuse what was made.
void ConstraintDescription::resolve() {
    if (resolved_) return;
    resolved_ = true;
    for (const Part& part : parts_) {
        if (maker_.mode_ == ConstraintMaker::Mode::Update) {
            // An update moves the existing constraint instead of adding one: with left at 10, an
            // update to 20 changes the constant of the same object. Without a match it falls
            // through and creates a new one.
            if (auto match = maker_.findMatch(part, priority_)) {
                match->setConstant(constantFor(part));
                made_.push_back(std::move(match));
                continue;
            }
        }
        // A constraint without a second item has nothing to multiply, so width equalTo(100) with
        // multipliedBy(0.5) stays 100.
        auto c = NSLayoutConstraint::constraintWithItem(
            maker_.view_, part.attribute, NSLayoutRelation::Equal, part.other, part.otherAttribute,
            part.other ? multiplier_ : 1, constantFor(part));
        if (!c) continue;
        c->setPriority(priority_);
        made_.push_back(std::move(c));
    }
}

// ---- ConstraintMaker ----

ConstraintMaker::ConstraintMaker(Ref<UIView> view, Mode mode)
    : view_(std::move(view)), mode_(mode) {
    // Otherwise the autoresizing mask would add constraints of its own that clash with the ones
    // built here. This happens in every mode, even when the block describes nothing.
    view_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Old constraints go before the block runs, so they are never active together with their
    // replacements. Just those recorded by this builder are dropped; constraints added to the view
    // by other means stay.
    if (mode_ == Mode::Remake) {
        NSLayoutConstraint::deactivateConstraints(builtOf(*view_));
        setBuilt(*view_, {});
    }
}

ConstraintDescription& ConstraintMaker::describe(std::vector<ConstraintDescription::Part> parts) {
    descriptions_.push_back(ConstraintDescription(*this, std::move(parts)));
    return descriptions_.back();
}

// Looks among this builder's active constraints for one with the same items, attributes and
// priority. The constant is left out of the comparison because it is what an update changes. A
// different priority counts as a different constraint.
Ref<NSLayoutConstraint> ConstraintMaker::findMatch(const ConstraintDescription::Part& part,
                                                   UILayoutPriority priority) const {
    for (const auto& c : builtOf(*view_)) {
        if (!c->isActive()) continue;
        if (c->firstItem() == view_ && c->firstAttribute() == part.attribute &&
            c->secondItem() == part.other && c->secondAttribute() == part.otherAttribute &&
            c->relation() == NSLayoutRelation::Equal && c->priority() == priority)
            return c;
    }
    return nullptr;
}

void ConstraintMaker::record(const Ref<NSLayoutConstraint>& constraint) {
    Built list = builtOf(*view_);
    // An update returns constraints that are already listed, so the same object must not be
    // entered twice.
    for (const auto& c : list)
        if (c == constraint) return;
    list.push_back(constraint);
    setBuilt(*view_, std::move(list));
}

std::vector<Ref<NSLayoutConstraint>> ConstraintMaker::install() {
    std::vector<Ref<NSLayoutConstraint>> out;
    for (auto& d : descriptions_) {
        for (const auto& c : d.constraints()) {
            c->setActive(true);
            // A constraint that did not become active is neither recorded nor returned, so callers
            // get those in force.
            if (!c->isActive()) continue;
            record(c);
            out.push_back(c);
        }
    }
    return out;
}

// Make does not look for earlier constraints: running the same block twice adds a second set,
// where update would reuse the first and remake would replace it.
std::vector<Ref<NSLayoutConstraint>> makeConstraints(const Ref<UIView>& view,
                                                     const ConstraintBlock& block) {
    return run(view, block, ConstraintMaker::Mode::Make);
}

std::vector<Ref<NSLayoutConstraint>> updateConstraints(const Ref<UIView>& view,
                                                       const ConstraintBlock& block) {
    return run(view, block, ConstraintMaker::Mode::Update);
}

std::vector<Ref<NSLayoutConstraint>> remakeConstraints(const Ref<UIView>& view,
                                                       const ConstraintBlock& block) {
    return run(view, block, ConstraintMaker::Mode::Remake);
}

std::vector<Ref<NSLayoutConstraint>> builtConstraints(const Ref<UIView>& view) {
    if (!view) return {};
    Built list = builtOf(*view);
    // Constraints switched off since they were built are filtered from this copy; the list stored
    // on the view keeps them.
    std::erase_if(list, [](const auto& c) { return !c->isActive(); });
    return list;
}

}  // namespace kits
