#pragma once
// What a view keeps for auto layout: its installed constraints, its
// content priorities, the intrinsic size the last solve used, and (on a
// layout root) that solve's cached result.
#include <memory>
#include <optional>
#include <vector>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

namespace platform::detail {

struct LayoutCache;  // ConstraintLayout.cpp

struct ViewConstraintState {
    std::vector<Ref<NSLayoutConstraint>> installed;
    UILayoutPriority hugging[2] = {UILayoutPriorityDefaultLow, UILayoutPriorityDefaultLow};
    UILayoutPriority compression[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
    // Kept until invalidateIntrinsicContentSize, as on the device.
    std::optional<CGSize> intrinsic;
    std::shared_ptr<LayoutCache> cache;
};

}  // namespace platform::detail
