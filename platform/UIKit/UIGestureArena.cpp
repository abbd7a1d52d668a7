/*
 * Routes the touches of an event to gesture recognisers and then to the hit view, and arbitrates
 * between recognisers as their states change. deliver calls route per touch; a state change calls
 * back into didBeginOrRecognize or didFail, often in the middle of that delivery. The delivering_
 * counter keeps settle from resetting the members until the outermost delivery or state change has
 * unwound.
 */
#include "UIKit/UIGestureArena.h"

#include <algorithm>

#include "UIKit/UIEvent.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace platform::detail {

using State = UIGestureRecognizerState;

namespace {
// A yes from either delegate is enough; a missing delegate or an empty answer counts as no.
bool simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) {
    if (auto d = a.delegate();
        d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b).value_or(false))
        return true;
    if (auto d = b.delegate();
        d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a).value_or(false))
        return true;
    return false;
}

void sendToView(UIView& view, UITouch& touch, UIEvent* event) {
    const std::vector<Ref<UITouch>> one{
        std::static_pointer_cast<UITouch>(touch.shared_from_this())};
    switch (touch.phase()) {
        case UITouchPhase::Began:
            view.touchesBegan(one, event);
            break;
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary:
            view.touchesMoved(one, event);
            break;
        case UITouchPhase::Ended:
            view.touchesEnded(one, event);
            break;
        case UITouchPhase::Cancelled:
            view.touchesCancelled(one, event);
            break;
    }
}
}  // namespace

void GestureArena::join(const Ref<UIGestureRecognizer>& recognizer) {
    // A second finger can offer the same recogniser again; it must stay a single member.
    if (std::find(members_.begin(), members_.end(), recognizer) != members_.end()) return;
    members_.push_back(recognizer);
    recognizer->arena_ = weak_from_this();
}

void GestureArena::deliver(UIWindow& window, UIEvent& event) {
    const auto keep = shared_from_this();
    ++delivering_;
    // Saved so that a delivery started from inside a handler hands the outer event back when it
    // ends.
    UIEvent* const outer = current_;
    current_ = &event;
    for (const auto& touch : event.allTouches())
        if (touch && touch->window().get() == &window) route(*touch, event);
    current_ = outer;
    --delivering_;
    settle();
}

void GestureArena::route(UITouch& touch, UIEvent& event) {
    const Ref<UITouch> t = std::static_pointer_cast<UITouch>(touch.shared_from_this());
    if (touch.phase() == UITouchPhase::Began) {
        auto window = touch.window();
        auto hit = window->hitTest(touch.locationInView(nullptr), &event);
        touch.setView(hit);
        std::vector<Ref<UIGestureRecognizer>> chosen;
        // Walking up from the hit view puts the deepest recognisers first, and later phases reuse
        // this list without a new hit test.
        for (auto v = hit; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                // One that finished this gesture hears nothing until reset.
                if (!r->arena_.expired() && r->isTerminal()) continue;
                if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, touch).value_or(true))
                    continue;
                chosen.push_back(r);
            }
        }
        for (const auto& r : chosen) join(r);
        touch.setGestureRecognizers(chosen);
        down_.push_back(t);
    }
    const auto recognizers = touch.gestureRecognizers();
    for (const auto& r : recognizers) {
        // Checked per recogniser because one earlier in this loop may have won and failed this
        // one.
        if (r->isTerminal() || r->arena_.lock().get() != this) continue;
        r->deliver(touch, &event);
    }
    // Read after the recognisers ran: if one of them just took the touch, the view has had its
    // touchesCancelled and gets nothing more.
    if (auto view = touch.view(); view && !touch.isDeliveryToViewCancelled())
        sendToView(*view, touch, &event);
    if (touch.phase() == UITouchPhase::Ended || touch.phase() == UITouchPhase::Cancelled)
        std::erase(down_, t);
}

void GestureArena::didBeginOrRecognize(UIGestureRecognizer& winner) {
    const auto keep = shared_from_this();
    const auto members = members_;
    for (const auto& m : members) {
        if (m.get() == &winner || m->state() != State::Possible) continue;
        // A member that requires the winner to fail loses even if a delegate allows both: a single
        // tap waiting on a double tap fails when the double tap recognises. Members already past
        // Possible were skipped above.
        if (m->requiresToFail(winner) || !simultaneous(winner, *m)) m->setState(State::Failed);
    }
    if (!winner.cancelsTouchesInView()) return;
    for (const auto& touch : winner.touches_) {
        if (touch->isDeliveryToViewCancelled()) continue;
        // Marked before the call, so a second winner on the same touch does not cancel the view
        // twice. current_ is null when the state changed outside a delivery, and the view then
        // gets a null event.
        touch->setDeliveryToViewCancelled();
        if (auto view = touch->view()) {
            const std::vector<Ref<UITouch>> one{touch};
            view->touchesCancelled(one, current_);
        }
    }
}

void GestureArena::didFail(UIGestureRecognizer& loser) {
    const auto keep = shared_from_this();
    const auto members = members_;
    for (const auto& m : members)
        if (m->isWaitingForFailure()) m->retryPending();
}

void GestureArena::settle() {
    if (delivering_ > 0 || !down_.empty()) return;
    // A member that is still Possible keeps the gesture open with no finger down, for instance
    // between two taps.
    if (!std::all_of(members_.begin(), members_.end(),
                     [](const Ref<UIGestureRecognizer>& m) { return m->isTerminal(); }))
        return;
    const auto members = std::move(members_);
    // Gives the moved-from vector a definite empty state before the reset hooks run.
    members_.clear();
    for (const auto& m : members) m->arenaReset();
}

}  // namespace platform::detail
