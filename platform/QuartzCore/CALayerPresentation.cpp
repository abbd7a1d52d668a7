// CALayer: the animation API and the presentation copy.
#include "Core/MainThreadChecker.h"
#include "Darwin/HostTime.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CALayerAnimations.h"

// Created on first use, so a layer that is never animated carries only a null pointer, which the
// other methods here read as having no animations.
platform::detail::LayerAnimations& CALayer::animationEngine() {
    if (!animations_) animations_ = std::make_unique<platform::detail::LayerAnimations>();
    return *animations_;
}

void CALayer::addAnimation(const Ref<CAAnimation>& anim, const std::string& key) {
    if (PF_REQUIRE_MAIN("CALayer.addAnimation")) return;
    if (!anim) return;
    // The engine may write a begin time into what it stores, so it gets a copy and the caller's
    // object keeps its own.
    auto stored = anim->copyAnimation();
    if (!stored) return;
    // shared_from_this() needs a layer that a shared pointer already owns, so this cannot run from
    // a constructor. The engine gets a weak reference because its timer must not keep the layer
    // alive.
    const Weak<CALayer> me =
        std::static_pointer_cast<CALayer>(std::const_pointer_cast<NSObject>(shared_from_this()));
    animationEngine().add(me, std::move(stored), key);
}

// Hands out the engine's own stored object, not a further copy.
Ref<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    return animations_ ? animations_->find(key) : nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    if (PF_REQUIRE_MAIN("CALayer.removeAnimationForKey")) return;
    if (animations_) animations_->remove(key);
}

void CALayer::removeAllAnimations() {
    if (PF_REQUIRE_MAIN("CALayer.removeAllAnimations")) return;
    if (animations_) animations_->removeAll();
}

std::vector<std::string> CALayer::animationKeys() const {
    return animations_ ? animations_->keys() : std::vector<std::string>{};
}

bool CALayer::hasAnimations() const {
    return animations_ && !animations_->empty();
}

Ref<CALayer> CALayer::presentationLayer() const {
    // Allocated through the runtime class so that a subclass gets its own type, which the
    // copyModelTo() overrides cast to.
    auto copy = std::dynamic_pointer_cast<CALayer>(objcClass().alloc());
    if (!copy) copy = alloc<CALayer>();
    // The model goes first because applyTo() takes its base values from the copy.
    copyModelTo(*copy);
    if (animations_) animations_->applyTo(*copy, CACurrentMediaTime());
    return copy;
}

// A drawn field added to the class must be copied here too, or the presentation shows its default.
// The mask and the sublayers are shared, so changing one through the copy changes the real one.
void CALayer::copyModelTo(CALayer& to) const {
    // Fields, not setters: no delegate hears about a copy, and the shared
    // sublayers keep their real superlayer.
    to.bounds_ = bounds_;
    to.position_ = position_;
    to.anchorPoint_ = anchorPoint_;
    to.transform_ = transform_;
    to.zPosition_ = zPosition_;
    to.hidden_ = hidden_;
    to.opacity_ = opacity_;
    to.backgroundColor_ = backgroundColor_;
    to.cornerRadius_ = cornerRadius_;
    to.masksToBounds_ = masksToBounds_;
    to.mask_ = mask_;
    to.borderWidth_ = borderWidth_;
    to.borderColor_ = borderColor_;
    to.shadowColor_ = shadowColor_;
    to.shadowOpacity_ = shadowOpacity_;
    to.shadowRadius_ = shadowRadius_;
    to.shadowOffset_ = shadowOffset_;
    to.shadowPath_ = shadowPath_;
    to.contents_ = contents_;
    to.contentsScale_ = contentsScale_;
    to.contentsGravity_ = contentsGravity_;
    to.sublayers_ = sublayers_;
    to.superlayer_ = superlayer_;
}
