#pragma once
// Spreads a row (or a column) of existing subviews of a container with
// equal gaps, through auto layout and empty spacer views: every spacer of a
// run is as long as the first one, so the gaps come out equal whatever the
// subviews' own sizes; with the border flag the two outer gaps take part
// too. Each call first removes what the previous call built (reset). The
// subviews must already be subviews of the container; their own size and
// their position across the row are the caller's constraints.
#include <vector>

#include "UIKit/UIView.h"

// Tags of the spacers (any subview carrying one is removed by reset).
inline constexpr int64_t kHorizontalSpacerTag = 200;
inline constexpr int64_t kVerticalSpacerTag = 100;

void autolayoutHorizontalSpacingForSubviews(const Ref<UIView>& container,
                                            const std::vector<Ref<UIView>>& subviews, bool border);
void autolayoutVerticalSpacingForSubviews(const Ref<UIView>& container,
                                          const std::vector<Ref<UIView>>& subviews, bool border);

// The building blocks of the two operations, on the container's own state
// (the subview list of the last call, the first spacer, the saved
// constraints).
namespace equal_spacing {

// A spacer added to the container (a row gap: tag 200, full height; a
// column gap: tag 100, hidden, full width), without a length of its own.
Ref<UIView> newHorizontalSpacer(const Ref<UIView>& container);
Ref<UIView> newVerticalSpacer(const Ref<UIView>& container);

void addLeadingSpacer(const Ref<UIView>& container);
void addSpacerFromTrailingOfView(const Ref<UIView>& container, const Ref<UIView>& leftView,
                                 const Ref<UIView>& rightView);
void addTrailingSpacer(const Ref<UIView>& container);
void configLeadingForFirstSubview(const Ref<UIView>& container);
void configTrailingForLastSubview(const Ref<UIView>& container);

void addTopSpacer(const Ref<UIView>& container);
void addSpacerFromBottomOfView(const Ref<UIView>& container, const Ref<UIView>& overView,
                               const Ref<UIView>& underView);
void addBottomSpacer(const Ref<UIView>& container);
void configTopForFirstSubview(const Ref<UIView>& container);
void configBottomForLastSubview(const Ref<UIView>& container);

void saveConstraints(const Ref<UIView>& container,
                     const std::vector<Ref<NSLayoutConstraint>>& constraints);
void saveConstraint(const Ref<UIView>& container, const Ref<NSLayoutConstraint>& constraint);
// Deactivates the saved constraints, removes every direct subview tagged 100
// or 200 and forgets the first spacer (the subview list stays).
void reset(const Ref<UIView>& container);

// What the container holds, for inspection.
std::vector<Ref<UIView>> storedSubviews(const Ref<UIView>& container);
Ref<UIView> firstSpacer(const Ref<UIView>& container);
std::vector<Ref<NSLayoutConstraint>> savedConstraints(const Ref<UIView>& container);

}  // namespace equal_spacing
