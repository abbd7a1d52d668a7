/*
 * Records haptic requests in the current runtime's Haptics log: prepare raises a counter and
 * impactOccurred appends the generator's style, while clear resets both.
 */
#include "UIKit/UIImpactFeedbackGenerator.h"

#include "Core/Runtime.h"

#include "Core/MainThreadChecker.h"

UIImpactFeedbackGenerator::~UIImpactFeedbackGenerator() = default;

void UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyle style) {
    if (PF_REQUIRE_MAIN("UIImpactFeedbackGenerator.initWithStyle")) return;
    style_ = style;
}

void UIImpactFeedbackGenerator::prepare() {
    if (PF_REQUIRE_MAIN("UIImpactFeedbackGenerator.prepare")) return;
    ++platform::testing::Haptics::shared().prepares_;
}

// The style is stored by value at the moment of impact, so a later initWithStyle affects new
// entries and leaves those already recorded as they were.
void UIImpactFeedbackGenerator::impactOccurred() {
    if (PF_REQUIRE_MAIN("UIImpactFeedbackGenerator.impactOccurred")) return;
    platform::testing::Haptics::shared().impacts_.push_back(style_);
}

namespace platform::testing {

Haptics& Haptics::shared() {
    // Main-thread only, like the generators that write it. Each test's
    // runtime starts with no impacts.
    return platform::Runtime::current().slot<Haptics>();
}

void Haptics::clear() {
    impacts_.clear();
    prepares_ = 0;
}

}  // namespace platform::testing
