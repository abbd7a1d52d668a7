#pragma once
// Puts the animated gradient background (RXBackLayerView) behind a view's
// content and takes it away. The background carries the tag
// kGradientBackgroundTag, by which the host finds it again anywhere in its
// tree.
#include "UIKit/UIView.h"

inline constexpr int64_t kGradientBackgroundTag = 11437568;  // 0xAE8600

// Does nothing when the host or any view of its tree already carries the
// tag; otherwise inserts the background backmost, pinned to the host's
// edges, and starts it.
void addGradientLayerView(const Ref<UIView>& host);
// Stops and removes the first background found in the host's tree.
void removeGradientLayerView(const Ref<UIView>& host);
