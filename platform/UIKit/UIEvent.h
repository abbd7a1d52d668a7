/*
 * Carries a batch of touches under one timestamp to the gesture arena, which routes them in vector
 * order.
 */
#pragma once
// A touch event: the touches that changed together, at one moment.
#include <cstdint>
#include <vector>

#include "Core/NSObject.h"

class UITouch;

enum class UIEventType : int64_t { Touches = 0 };

class UIEvent : public NSObject {
    PF_CLASS(UIEvent, NSObject)
  public:
    UIEvent() = default;
    ~UIEvent() override;

    void initWithTouches(std::vector<Ref<UITouch>> touches, double timestamp);

    UIEventType type() const { return UIEventType::Touches; }
    // A reference into the event, valid while the event lives and is not initialised again.
    const std::vector<Ref<UITouch>>& allTouches() const { return touches_; }
    double timestamp() const { return timestamp_; }

  private:
    std::vector<Ref<UITouch>> touches_;
    double timestamp_ = 0;
};
