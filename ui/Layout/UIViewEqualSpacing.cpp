/*
 * Chains subviews along one axis with visual-format constraints, putting a spacer view into each
 * gap. Both public functions end in detail::layOut, which clears the previous run, stores the new
 * list and then builds from the leading or top edge to the opposite one. That order matters: the
 * first spacer of a run becomes the measure that the later formats refer to by name. The list,
 * that spacer and the constraints to undo are kept on the container itself, so separate containers
 * do not affect each other.
 */
#include "ui/Layout/UIViewEqualSpacing.h"

#include <map>
#include <string>

#include "Core/Associated.h"
#include "Core/MainThreadChecker.h"
#include "UIKit/NSLayoutConstraint.h"

namespace equal_spacing {

namespace {

// The state of one container. The optional stays unset until a first constraint is saved, and
// readers see that as an empty list.
struct Slots {
    std::vector<Ref<UIView>> subviews;
    Ref<UIView> firstSpacer;
    std::optional<std::vector<Ref<NSLayoutConstraint>>> saved;
};

const AssociatedKey<std::shared_ptr<Slots>> kSlots;

// Creates the record on first use, so even a mere query leaves an empty one on the container.
// Callers get a reference to the shared record, not a copy, and their changes persist.
Slots& slots(const Ref<UIView>& container) {
    auto s = kSlots.get(*container);
    if (!s) {
        s = std::make_shared<Slots>();
        kSlots.set(*container, s);
    }
    return *s;
}

// Builds the format's constraints, adds them to the container and returns
// them.
std::vector<Ref<NSLayoutConstraint>> install(const Ref<UIView>& container,
                                             const std::string& format,
                                             const std::map<std::string, Ref<UIView>>& views) {
    auto constraints = NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views);
    container->addConstraints(constraints);
    return constraints;
}

// The format in across ties the spacer to both container edges on the other axis. Its length along
// the run is left open here and is settled by the gap or outer constraints added afterwards.
Ref<UIView> newSpacer(const Ref<UIView>& container, int64_t tag, bool hidden, const char* across) {
    auto spacer = alloc<UIView>();
    spacer->init();
    spacer->setTag(tag);
    spacer->setHidden(hidden);
    spacer->setUserInteractionEnabled(false);
    // Otherwise the spacer's autoresizing mask would be turned into constraints of its own, which
    // would fight the ones installed below.
    spacer->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The spacer must be in the container before its constraints are added, because both views of
    // a constraint need a common ancestor.
    container->addSubview(spacer);
    // Not saved: they go with the spacer.
    install(container, across, {{"spacer", spacer}});
    return spacer;
}

// Gives null for an empty list, which pinToEdge and addOuterSpacer take as nothing to constrain.
Ref<UIView> firstStored(const Ref<UIView>& container) {
    const auto& list = slots(container).subviews;
    return list.empty() ? nullptr : list.front();
}

Ref<UIView> lastStored(const Ref<UIView>& container) {
    const auto& list = slots(container).subviews;
    return list.empty() ? nullptr : list.back();
}

// The gap between two neighbours: the first gap of a run sets the length
// that all later ones repeat.
void addGap(const Ref<UIView>& container, const Ref<UIView>& spacer, const std::string& axis,
            const Ref<UIView>& before, const Ref<UIView>& after) {
    auto& s = slots(container);
    std::string format;
    // With a border the leading or top spacer is already the measure, so every inner gap copies
    // it. Without one, the gap between the first two views takes the other branch, and for views
    // A, B and C the gap B-C then repeats A-B.
    if (s.firstSpacer) {
        format = axis + "[before][spacer(==firstSpacer)][after]";
    } else {
        s.firstSpacer = spacer;
        format = axis + "[before][spacer][after]";
    }
    // The map is built after firstSpacer is set, so that name resolves in both branches; for the
    // first gap it is the same view as spacer.
    saveConstraints(container, install(container, format,
                                       {{"before", before},
                                        {"spacer", spacer},
                                        {"after", after},
                                        {"firstSpacer", s.firstSpacer}}));
}

void pinToEdge(const Ref<UIView>& container, const std::string& format, const Ref<UIView>& view) {
    if (!view) return;
    saveConstraints(container, install(container, format, {{"subview", view}}));
}

void addOuterSpacer(const Ref<UIView>& container, const Ref<UIView>& spacer,
                    const std::string& format, const Ref<UIView>& view, bool first) {
    if (!view) return;
    auto& s = slots(container);
    // Only the leading or top spacer passes first as true. The closing spacer leaves the measure
    // alone and is made equal to it by its format.
    if (first) s.firstSpacer = spacer;
    std::map<std::string, Ref<UIView>> views{{"spacer", spacer}, {"subview", view}};
    if (s.firstSpacer) views["firstSpacer"] = s.firstSpacer;
    saveConstraints(container, install(container, format, views));
}

// Handles the list that has no gap to equalise: a single view is centred in the container on the
// chosen axis, and an empty list adds nothing.
void centre(const Ref<UIView>& container, const std::vector<Ref<UIView>>& subviews,
            NSLayoutAttribute attribute) {
    if (subviews.empty() || !subviews.front()) return;
    auto c = NSLayoutConstraint::constraintWithItem(
        subviews.front(), attribute, NSLayoutRelation::Equal, container, attribute, 1.0, 0);
    if (!c) return;
    container->addConstraint(c);
    // Saved on both axes, so a repeated call replaces the centring rather
    // than piling another one beside it.
    saveConstraint(container, c);
}

}  // namespace

Ref<UIView> newHorizontalSpacer(const Ref<UIView>& container) {
    return newSpacer(container, kHorizontalSpacerTag, false, "V:|[spacer]|");
}

Ref<UIView> newVerticalSpacer(const Ref<UIView>& container) {
    return newSpacer(container, kVerticalSpacerTag, true, "|[spacer]|");
}

// Has to run before the inner gaps are added, so that they pick up this spacer as their measure.
void addLeadingSpacer(const Ref<UIView>& container) {
    addOuterSpacer(container, newHorizontalSpacer(container), "H:|[spacer][subview]",
                   firstStored(container), true);
}

void addSpacerFromTrailingOfView(const Ref<UIView>& container, const Ref<UIView>& leftView,
                                 const Ref<UIView>& rightView) {
    addGap(container, newHorizontalSpacer(container), "H:", leftView, rightView);
}

// Has to run after a first spacer exists, since its format refers to firstSpacer.
void addTrailingSpacer(const Ref<UIView>& container) {
    addOuterSpacer(container, newHorizontalSpacer(container), "H:[subview][spacer(==firstSpacer)]|",
                   lastStored(container), false);
}

void configLeadingForFirstSubview(const Ref<UIView>& container) {
    pinToEdge(container, "H:|[subview]", firstStored(container));
}

void configTrailingForLastSubview(const Ref<UIView>& container) {
    pinToEdge(container, "H:[subview]|", lastStored(container));
}

void addTopSpacer(const Ref<UIView>& container) {
    addOuterSpacer(container, newVerticalSpacer(container), "V:|[spacer][subview]",
                   firstStored(container), true);
}

void addSpacerFromBottomOfView(const Ref<UIView>& container, const Ref<UIView>& overView,
                               const Ref<UIView>& underView) {
    addGap(container, newVerticalSpacer(container), "V:", overView, underView);
}

void addBottomSpacer(const Ref<UIView>& container) {
    addOuterSpacer(container, newVerticalSpacer(container), "V:[subview][spacer(==firstSpacer)]|",
                   lastStored(container), false);
}

void configTopForFirstSubview(const Ref<UIView>& container) {
    pinToEdge(container, "V:|[subview]", firstStored(container));
}

void configBottomForLastSubview(const Ref<UIView>& container) {
    pinToEdge(container, "V:[subview]|", lastStored(container));
}

// Appends rather than replaces: a run saves its constraints in several calls, and reset must later
// find them all in one list.
void saveConstraints(const Ref<UIView>& container,
                     const std::vector<Ref<NSLayoutConstraint>>& constraints) {
    auto& s = slots(container);
    if (!s.saved) s.saved.emplace();
    s.saved->insert(s.saved->end(), constraints.begin(), constraints.end());
}

void saveConstraint(const Ref<UIView>& container, const Ref<NSLayoutConstraint>& constraint) {
    if (constraint) saveConstraints(container, {constraint});
}

void reset(const Ref<UIView>& container) {
    if (PF_REQUIRE_MAIN("reset")) return;
    auto& s = slots(container);
    if (s.saved && !s.saved->empty()) {
        NSLayoutConstraint::deactivateConstraints(*s.saved);
        s.saved->clear();
    }
    // A copy: removing changes the list.
    const auto children = container->subviews();
    // The constraints that stretch a spacer across the container were never saved; removing the
    // spacer view takes them away.
    for (const auto& child : children)
        if (child->tag() == kHorizontalSpacerTag || child->tag() == kVerticalSpacerTag)
            child->removeFromSuperview();
    // Without this the next run would tie its gaps to a spacer that has just left the container.
    s.firstSpacer = nullptr;
}

std::vector<Ref<UIView>> storedSubviews(const Ref<UIView>& container) {
    return slots(container).subviews;
}

Ref<UIView> firstSpacer(const Ref<UIView>& container) {
    return slots(container).firstSpacer;
}

// Returns a copy, so altering the result does not change what reset will deactivate.
std::vector<Ref<NSLayoutConstraint>> savedConstraints(const Ref<UIView>& container) {
    return slots(container).saved.value_or(std::vector<Ref<NSLayoutConstraint>>{});
}

namespace detail {
// With a border, n views get n + 1 equal gaps, otherwise n - 1. In a 300-point container, views 60
// and 90 wide leave 150 points: three gaps of 50 with a border, or a single gap of 150 without.
void layOut(const Ref<UIView>& container, const std::vector<Ref<UIView>>& subviews, bool border,
            bool horizontal) {
    // Runs before the size check, so passing an empty list simply clears the previous layout.
    reset(container);
    slots(container).subviews = subviews;
    if (subviews.size() < 2) {
        centre(container, subviews,
               horizontal ? NSLayoutAttribute::CenterX : NSLayoutAttribute::CenterY);
        return;
    }
    if (horizontal) {
        border ? addLeadingSpacer(container) : configLeadingForFirstSubview(container);
        // Starts at 1 because each step joins a view to the one before it.
        for (size_t i = 1; i < subviews.size(); ++i)
            addSpacerFromTrailingOfView(container, subviews[i - 1], subviews[i]);
        border ? addTrailingSpacer(container) : configTrailingForLastSubview(container);
    } else {
        border ? addTopSpacer(container) : configTopForFirstSubview(container);
        for (size_t i = 1; i < subviews.size(); ++i)
            addSpacerFromBottomOfView(container, subviews[i - 1], subviews[i]);
        border ? addBottomSpacer(container) : configBottomForLastSubview(container);
    }
}
}  // namespace detail

}  // namespace equal_spacing

void autolayoutHorizontalSpacingForSubviews(const Ref<UIView>& container,
                                            const std::vector<Ref<UIView>>& subviews, bool border) {
    if (PF_REQUIRE_MAIN("autolayoutHorizontalSpacingForSubviews:border:") || !container) return;
    equal_spacing::detail::layOut(container, subviews, border, true);
}

// Uses the same stored state as the horizontal function, so on one container the later call
// replaces the earlier one, whichever axis that used.
void autolayoutVerticalSpacingForSubviews(const Ref<UIView>& container,
                                          const std::vector<Ref<UIView>>& subviews, bool border) {
    if (PF_REQUIRE_MAIN("autolayoutVerticalSpacingForSubviews:border:") || !container) return;
    equal_spacing::detail::layOut(container, subviews, border, false);
}
