#pragma once
// Priorities and sizes shared by constraints and views.
#include <cstdint>

#include "CoreGraphics/CGGeometry.h"

using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

enum class UILayoutConstraintAxis : int64_t { Horizontal = 0, Vertical = 1 };

// Targets for systemLayoutSizeFittingSize: as small or as large as the
// constraints allow.
inline constexpr CGSize UILayoutFittingCompressedSize{0, 0};
inline constexpr CGSize UILayoutFittingExpandedSize{10000, 10000};
