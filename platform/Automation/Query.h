#pragma once
// Finding views the way a person would point at them: by the text they
// show, their accessibility label or identifier, their class or tag,
// usually among the views a person can actually see and touch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UIView;

namespace automation {

struct Query {
    // One of the view's texts (see TextSources.h) equals / contains this.
    std::optional<std::string> text, textContains;
    std::optional<std::string> accessibilityLabel, accessibilityIdentifier;
    // The view's class or one of its superclasses has this name.
    std::optional<std::string> className;
    std::optional<int64_t> tag;
    // Only views isVisible() accepts.
    bool visibleOnly = true;
    // find() returns the match at this position, in tree order.
    int index = 0;
    // Searches below this view only (the view itself excluded); else every
    // window of the application.
    Ref<UIView> within;
};

// The matches in tree order: the application's windows in order, each
// depth first with subviews back to front.
std::vector<Ref<UIView>> findAll(const Query& query);
// The match at query.index, or nullptr.
Ref<UIView> find(const Query& query);

// In a window, with no hidden or (nearly) transparent view from it up to
// the window, some of it inside the window after every clipping ancestor,
// and not covered at its centre by another view that would take a touch
// there (a tap at the centre reaches the view, a view inside it, or an
// ancestor that lets touches fall through to it). A view that takes no
// touches itself (a label) is only seen, so a control over it that draws
// nothing (a clear button catching taps on it) does not cover it.
bool isVisible(const Ref<UIView>& view);

// The view's bounds in its window's coordinates.
CGRect frameInWindow(const Ref<UIView>& view);
// Its centre in window coordinates: where a tap on it lands.
CGPoint centreInWindow(const Ref<UIView>& view);

}  // namespace automation
