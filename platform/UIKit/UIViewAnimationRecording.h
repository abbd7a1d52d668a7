#pragma once
// Block animations taken down instead of played: while a recording scope is
// open on the main thread, UIView::animateWithDuration sets the model values
// as always but adds no layer animation; each property change and each
// block's completion lands in the recording. An interactive transition
// records its animator this way and then shows the changes at whatever
// point of their timeline the finger asks for.
#include <functional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "QuartzCore/CAAnimationValue.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "UIKit/UIViewAnimation.h"

class UIView;

namespace platform::uikit {

struct UIViewRecordedChange {
    Weak<UIView> view;
    // The layer property ("position", "bounds", "opacity", …).
    std::string keyPath;
    CAAnimationValue from;
    CAAnimationValue to;
    double duration = 0;
    double delay = 0;
    // The block's curve.
    CAMediaTimingFunction timing;
};

struct UIViewAnimationRecording {
    std::vector<UIViewRecordedChange> changes;
    // The completions of the recorded blocks, in the order they were given.
    std::vector<std::function<void(bool)>> completions;
    // Where the last change ends: the length of the recorded timeline.
    double totalDuration() const;
};

// Routes block animations into `recording` for the life of the scope.
class UIViewAnimationRecordingScope {
  public:
    explicit UIViewAnimationRecordingScope(UIViewAnimationRecording& recording);
    ~UIViewAnimationRecordingScope();
    UIViewAnimationRecordingScope(const UIViewAnimationRecordingScope&) = delete;
    UIViewAnimationRecordingScope& operator=(const UIViewAnimationRecordingScope&) = delete;

    // The recording open now on this thread, or nullptr.
    static UIViewAnimationRecording* current();

  private:
    UIViewAnimationRecording* outer_;
};

}  // namespace platform::uikit
