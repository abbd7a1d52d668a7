// UIView: block animations. The block runs with a context on the calling
// (main) thread's stack; the view setters ask it whether and how to animate
// the change they just made to the model.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/MainThreadChecker.h"
#include "Darwin/HostTime.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationRecording.h"

namespace {

// What one block's animations report to: the block's completion gets true
// only when every one of them finished.
struct BlockOutcome {
    bool allFinished = true;
};

class BlockAnimationDelegate : public CAAnimationDelegate {
  public:
    explicit BlockAnimationDelegate(std::shared_ptr<BlockOutcome> outcome)
        : outcome_(std::move(outcome)) {}
    void animationDidStop(const Ref<CAAnimation>&, bool finished) override {
        if (!finished) outcome_->allFinished = false;
    }

  private:
    std::shared_ptr<BlockOutcome> outcome_;
};

struct AnimationContext {
    bool animating = false;  // false inside performWithoutAnimation
    double duration = 0;
    double delay = 0;
    UIViewAnimationOptions options{};
    Ref<CAAnimationDelegate> delegate;
    int added = 0;
    // Set while an interactive transition records its animator.
    platform::uikit::UIViewAnimationRecording* recording = nullptr;
    int recorded = 0;
    // Views whose bounds changed, for LayoutSubviews.
    std::vector<Weak<UIView>> resized;
    AnimationContext* outer = nullptr;
};

// The innermost block running now on this thread; it lives on the stack of
// the call that runs the block, so nothing outlives the call.
AnimationContext*& currentContext() {
    thread_local AnimationContext* current = nullptr;
    return current;
}

// Installs `ctx` for the life of the scope.
class ContextScope {
  public:
    explicit ContextScope(AnimationContext& ctx) {
        ctx.outer = currentContext();
        currentContext() = &ctx;
    }
    ~ContextScope() { currentContext() = currentContext()->outer; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

CAMediaTimingFunction curveFor(UIViewAnimationOptions options) {
    switch ((static_cast<uint64_t>(options) >> 16) & 3) {
        case 1:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
        case 2:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
        case 3:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
        default:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    }
}

}  // namespace

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, animations,
                        std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    if (PF_REQUIRE_MAIN("UIView.animateWithDuration")) return;
    auto outcome = std::make_shared<BlockOutcome>();
    AnimationContext ctx;
    ctx.animating = duration > 0;
    ctx.duration = duration;
    ctx.delay = std::max(0.0, delay);
    ctx.options = options;
    ctx.delegate = std::make_shared<BlockAnimationDelegate>(outcome);
    if (ctx.animating) ctx.recording = platform::uikit::UIViewAnimationRecordingScope::current();

    CATransaction::begin();
    {
        ContextScope scope(ctx);
        if (animations) animations();
        if (options & UIViewAnimationOptionLayoutSubviews) {
            for (const auto& weak : ctx.resized)
                if (auto v = weak.lock()) v->layoutIfNeeded();
        }
    }
    if (ctx.recorded > 0) {
        // The recording plays the block later; it calls the completion then.
        CATransaction::commit();
        if (completion) ctx.recording->completions.push_back(std::move(completion));
        return;
    }
    if (ctx.added == 0) {
        CATransaction::commit();
        // Nothing to wait for: still never inside the caller's turn.
        if (completion)
            dispatch_async(dispatch_get_main_queue(), [completion] { completion(true); });
        return;
    }
    if (completion) {
        CATransaction::setCompletionBlock(
            [outcome, completion] { completion(outcome->allFinished); });
    }
    CATransaction::commit();
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    if (PF_REQUIRE_MAIN("UIView.performWithoutAnimation")) return;
    AnimationContext ctx;  // not animating
    ContextScope scope(ctx);
    if (actions) actions();
}

bool UIView::isRefusingInteractionForAnimation() const {
    return std::any_of(interactionRefusingAnimations_.begin(), interactionRefusingAnimations_.end(),
                       [this](const std::string& key) { return layer_->animationForKey(key); });
}

void UIView::animateChange(const char* keyPath, const CAAnimationValue& from,
                           const CAAnimationValue& to) {
    AnimationContext* ctx = currentContext();
    if (!ctx || !ctx->animating || from == to) return;
    const std::string key = keyPath;
    if (key == "bounds") ctx->resized.push_back(self());
    if (ctx->recording) {
        ctx->recording->changes.push_back(
            {self(), key, from, to, ctx->duration, ctx->delay, curveFor(ctx->options)});
        ++ctx->recorded;
        return;
    }

    CAAnimationValue start = from;
    if (ctx->options & UIViewAnimationOptionBeginFromCurrentState) {
        if (layer_->animationForKey(key)) {
            if (auto shown = platform::detail::layerValue(*layer_->presentationLayer(), key))
                start = *shown;
        }
    }
    auto anim = CABasicAnimation::animationWithKeyPath(key);
    anim->setFromValue(start);
    anim->setToValue(to);
    anim->setDuration(ctx->duration);
    anim->setTimingFunction(curveFor(ctx->options));
    anim->setDelegate(ctx->delegate);
    if (ctx->delay > 0) {
        anim->setBeginTime(CACurrentMediaTime() + ctx->delay);
        // The old value shows while the animation waits, not the new model.
        anim->setFillMode(kCAFillModeBackwards);
    }
    // Under the property's name, so a later block on the same property
    // replaces this one (which then reports unfinished).
    layer_->addAnimation(anim, key);
    ++ctx->added;

    std::erase_if(interactionRefusingAnimations_,
                  [this](const std::string& k) { return !layer_->animationForKey(k); });
    std::erase(interactionRefusingAnimations_, key);
    if (!(ctx->options & UIViewAnimationOptionAllowUserInteraction))
        interactionRefusingAnimations_.push_back(key);
}

// ---- Recording ----

namespace platform::uikit {
namespace {
UIViewAnimationRecording*& currentRecording() {
    thread_local UIViewAnimationRecording* current = nullptr;
    return current;
}
}  // namespace

double UIViewAnimationRecording::totalDuration() const {
    double total = 0;
    for (const auto& c : changes) total = std::max(total, c.delay + c.duration);
    return total;
}

UIViewAnimationRecordingScope::UIViewAnimationRecordingScope(UIViewAnimationRecording& recording)
    : outer_(currentRecording()) {
    currentRecording() = &recording;
}

UIViewAnimationRecordingScope::~UIViewAnimationRecordingScope() {
    currentRecording() = outer_;
}

UIViewAnimationRecording* UIViewAnimationRecordingScope::current() {
    return currentRecording();
}

}  // namespace platform::uikit
