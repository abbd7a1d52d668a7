#pragma once
// A window's gesture arena: the recognisers that see the touches of the
// current gesture, deepest view first, and the rules between them. A
// recogniser joins when a touch it may receive begins; when one begins or
// recognises, every other still possible one fails unless a delegate allows
// both; a recogniser waiting for another to fail is resumed when it fails.
// When no touch is down and every member has finished, all are reset
// together.
//
// Touch delivery: for each touch of an event, the recognisers of the hit
// view and its ancestors get it first, then the hit view (unless a
// recogniser that cancels touches in its view has taken it).
#include <memory>
#include <vector>

#include "Core/NSObject.h"

class UIEvent;
class UITouch;
class UIWindow;
class UIGestureRecognizer;

namespace platform::detail {

class GestureArena : public std::enable_shared_from_this<GestureArena> {
  public:
    void deliver(UIWindow& window, UIEvent& event);

    // From the recognisers.
    void didBeginOrRecognize(UIGestureRecognizer& winner);
    void didFail(UIGestureRecognizer& loser);
    // Resets the members when the gesture is over; not during a delivery
    // or while a state change is being arbitrated (enter/leave bracket one;
    // leave settles).
    void settle();
    void enter() { ++delivering_; }
    void leave() {
        --delivering_;
        settle();
    }

  private:
    void join(const Ref<UIGestureRecognizer>& recognizer);
    void route(UITouch& touch, UIEvent& event);

    std::vector<Ref<UIGestureRecognizer>> members_;
    std::vector<Ref<UITouch>> down_;
    UIEvent* current_ = nullptr;
    int delivering_ = 0;
};

}  // namespace platform::detail
