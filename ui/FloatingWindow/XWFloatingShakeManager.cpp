/*
 * Keeps one light-impact haptic generator per runtime, built on the first call to share(), and
 * fires it on each shake().
 */
#include "ui/FloatingWindow/XWFloatingShakeManager.h"

#include "Core/Runtime.h"
#include "UIKit/UIImpactFeedbackGenerator.h"

namespace {
struct SharedShakeManager {
    Ref<XWFloatingShakeManager> manager;
};
}  // namespace

Ref<XWFloatingShakeManager> XWFloatingShakeManager::share() {
    auto& shared = platform::Runtime::current().slot<SharedShakeManager>();
    if (!shared.manager) {
        shared.manager = alloc<XWFloatingShakeManager>();
        shared.manager->init();
    }
    return shared.manager;
}

void XWFloatingShakeManager::init() {
    generator_ = alloc<UIImpactFeedbackGenerator>();
    generator_->initWithStyle(UIImpactFeedbackStyle::Light);
}

void XWFloatingShakeManager::shake() {
    // Preparing first readies the haptic hardware, so the impact follows with less delay.
    generator_->prepare();
    generator_->impactOccurred();
}
