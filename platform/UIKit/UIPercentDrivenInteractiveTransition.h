#pragma once
// An interaction that plays a transition's animator at a percentage the
// caller sets (a finger's progress). When the transition starts, the
// animator's block animations are recorded instead of played (see
// UIViewAnimationRecording.h); every update then shows each recorded change
// at that point of its timeline, so the presentation values follow the
// finger while the model already holds the end values. finish plays the
// rest from there; cancel puts the model back and plays back to the start.
// Either way the animator's completions run once the playing ends, with
// the context already telling whether the transition was cancelled.
//
// Updates, finish and cancel given before the container starts the
// transition (it starts on a later main-queue turn) are kept and applied
// at its start.
#include "UIKit/UIViewAnimationRecording.h"
#include "UIKit/UIViewControllerTransitioning.h"

class UIPercentDrivenInteractiveTransition : public NSObject,
                                             public UIViewControllerInteractiveTransitioning {
    PF_CLASS(UIPercentDrivenInteractiveTransition, NSObject)
  public:
    UIPercentDrivenInteractiveTransition() = default;
    ~UIPercentDrivenInteractiveTransition() override;

    void startInteractiveTransition(
        const Ref<UIViewControllerContextTransitioning>& context,
        const Ref<UIViewControllerAnimatedTransitioning>& animator) override;

    // 0 … 1, clamped. Ignored once finish or cancel was called.
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    double percentComplete() const { return percent_; }
    // The animator's duration for the running transition (0 before it).
    double duration() const { return duration_; }
    double completionSpeed() const override { return completionSpeed_; }
    // Values ≤ 0 are refused (the rest would never play).
    void setCompletionSpeed(double speed);
    // Between the start and the end of the playing that follows finish or
    // cancel.
    bool isRunning() const { return context_ != nullptr; }

  private:
    enum class Ending { None, Finish, Cancel };
    // Shows every recorded change at `percent` of the timeline.
    void showAt(double percent);
    // Plays from the current percentage to the end (finish) or the start.
    void play(Ending ending);
    void playingEnded();

    Ref<UIViewControllerContextTransitioning> context_;
    Ref<UIViewControllerAnimatedTransitioning> animator_;
    platform::uikit::UIViewAnimationRecording recording_;
    double percent_ = 0;
    double duration_ = 0;
    double completionSpeed_ = 1;
    Ending ending_ = Ending::None;
    bool playing_ = false;
};
