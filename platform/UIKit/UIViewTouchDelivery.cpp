// Touch delivery: the application hands touches to their windows, each
// window runs them through its gesture arena, and views keep their
// recognisers.
#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIGestureArena.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

void UIApplication::sendEvent(UIEvent* event) {
    if (PF_REQUIRE_MAIN("UIApplication.sendEvent")) return;
    if (!event) return;
    // This strong reference keeps the event alive until every window has been served, even if a
    // handler drops the caller's reference. The event must already be owned by a shared pointer.
    const Ref<UIEvent> keep = std::static_pointer_cast<UIEvent>(event->shared_from_this());
    std::vector<Ref<UIWindow>> windows;
    for (const auto& touch : event->allTouches()) {
        auto w = touch ? touch->window() : nullptr;
        // Two touches in the same window add it once, so that window gets one sendEvent call, not
        // two.
        if (w && std::find(windows.begin(), windows.end(), w) == windows.end())
            windows.push_back(w);
    }
    // The loop walks a local list of strong references, so a handler that changes the event's
    // touches or releases a window does not disturb it.
    for (const auto& w : windows) w->sendEvent(event);
}

void UIWindow::sendEvent(UIEvent* event) {
    if (PF_REQUIRE_MAIN("UIWindow.sendEvent")) return;
    if (!event) return;
    // The arena is made for the first event and then kept, so later events meet the same arena.
    if (!gestureArena_) gestureArena_ = std::make_shared<platform::detail::GestureArena>();
    // Keeps the window alive while handlers run inside deliver.
    const Ref<UIView> keep = std::static_pointer_cast<UIView>(shared_from_this());
    gestureArena_->deliver(*this, *event);
}

void UIView::addGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer) {
    if (PF_REQUIRE_MAIN("UIView.addGestureRecognizer")) return;
    if (!recognizer) return;
    if (auto old = recognizer->view()) {
        if (old.get() == this) return;
        // Detaching comes first because removeGestureRecognizer ends by clearing the recogniser's
        // view; done after setView below, it would wipe out the new link.
        old->removeGestureRecognizer(recognizer);
    }
    gestureRecognizers_.push_back(recognizer);
    recognizer->setView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void UIView::removeGestureRecognizer(const Ref<UIGestureRecognizer>& recognizer) {
    if (PF_REQUIRE_MAIN("UIView.removeGestureRecognizer")) return;
    if (!recognizer) return;
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    // A recogniser held by another view is left alone, and its link to that view survives.
    if (it == gestureRecognizers_.end()) return;
    gestureRecognizers_.erase(it);
    recognizer->setView({});
}
