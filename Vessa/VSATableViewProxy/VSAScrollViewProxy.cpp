/*
 * Passes scroll-view delegate calls on to the closures stored on the proxy. Plain events do
 * nothing when their closure is empty. The two optional questions first check the proxy's class
 * through answers(), which their setters feed through registerOptionalOperation(), and only then
 * look at this proxy's own closure.
 */
#include "Vessa/VSATableViewProxy/VSAScrollViewProxy.h"

#include "Core/NSAssertionHandler.h"
#include "Vessa/VSATableViewProxy/VSAOptionalOperations.h"

void VSAScrollViewProxy::initWithScrollView(const Ref<UIScrollView>& scrollView) {
    scrollView_ = scrollView;
}

void VSAScrollViewProxy::init() {
    NSAssert(false, "call initWithScrollView instead");
    auto own = alloc<UIScrollView>();
    own->init();
    initWithScrollView(own);
}

void VSAScrollViewProxy::registerOptionalOperation(Sel selector) const {
    // objcClass() is the proxy's own class, so a setter called on a subclass proxy registers
    // there. The vsa:: qualifier is needed: the bare name would find this member instead.
    vsa::registerOptionalOperation(objcClass(), selector);
}

bool VSAScrollViewProxy::answers(Sel selector) const {
    return vsa::answersOptionalOperation(objcClass(), selector);
}

// Setting an empty closure registers too, and clearing one later does not undo it: the class goes
// on answering, with no view.
void VSAScrollViewProxy::setViewForZooming(ViewForZooming block) {
    viewForZooming_ = std::move(block);
    registerOptionalOperation(kViewForZoomingSelector);
}

void VSAScrollViewProxy::setShouldScrollToTop(ShouldScrollToTop block) {
    shouldScrollToTop_ = std::move(block);
    registerOptionalOperation(kShouldScrollToTopSelector);
}

// Each callback runs a copy of its closure, so a closure that replaces
// itself (or drops the proxy's last other owner) finishes safely.
void VSAScrollViewProxy::scrollViewDidScroll(UIScrollView& s) {
    if (auto b = didScroll_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewDidZoom(UIScrollView& s) {
    if (auto b = didZoom_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewWillBeginDragging(UIScrollView& s) {
    if (auto b = willBeginDragging_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewWillEndDragging(UIScrollView& s, CGPoint velocity,
                                                   CGPoint& target) {
    // The closure gets the address of the caller's target, so writing through it changes where the
    // scroll ends; the pointer is good only during the call.
    if (auto b = willEndDragging_) b(*this, s, velocity, &target);
}
void VSAScrollViewProxy::scrollViewDidEndDragging(UIScrollView& s, bool decelerate) {
    if (auto b = didEndDragging_) b(*this, s, decelerate);
}
void VSAScrollViewProxy::scrollViewWillBeginDecelerating(UIScrollView& s) {
    if (auto b = willBeginDecelerating_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewDidEndDecelerating(UIScrollView& s) {
    if (auto b = didEndDecelerating_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewDidEndScrollingAnimation(UIScrollView& s) {
    if (auto b = didEndScrollingAnimation_) b(*this, s);
}
void VSAScrollViewProxy::scrollViewWillBeginZooming(UIScrollView& s, const Ref<UIView>& view) {
    if (auto b = willBeginZooming_) b(*this, s, view);
}
void VSAScrollViewProxy::scrollViewDidEndZooming(UIScrollView& s, const Ref<UIView>& view,
                                                 CGFloat scale) {
    if (auto b = didEndZooming_) b(*this, s, view, scale);
}
void VSAScrollViewProxy::scrollViewDidScrollToTop(UIScrollView& s) {
    if (auto b = didScrollToTop_) b(*this, s);
}

// Nullopt means the question is not answered at all, while an empty Ref is an answer that names no
// view. The class check must come first to keep the two apart.
std::optional<Ref<UIView>> VSAScrollViewProxy::viewForZoomingInScrollView(UIScrollView& s) {
    if (!answers(kViewForZoomingSelector)) return std::nullopt;
    if (auto b = viewForZooming_) return b(*this, s);
    return Ref<UIView>();
}

std::optional<bool> VSAScrollViewProxy::scrollViewShouldScrollToTop(UIScrollView& s) {
    if (!answers(kShouldScrollToTopSelector)) return std::nullopt;
    if (auto b = shouldScrollToTop_) return b(*this, s);
    return true;
}
