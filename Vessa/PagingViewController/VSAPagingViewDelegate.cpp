/*
 * Each report checks its block before calling it, because calling an empty std::function throws
 * std::bad_function_call; with no block set, the report does nothing.
 */
#include "Vessa/PagingViewController/VSAPagingViewDelegate.h"

void VSAPagingViewDelegate::willMoveControllerTo(const Ref<UIViewController>& to,
                                                 const Ref<UIViewController>& from) {
    if (willMoveViewController_) willMoveViewController_(to, from);
}

void VSAPagingViewDelegate::didMoveControllerTo(const Ref<UIViewController>& to,
                                                const Ref<UIViewController>& from) {
    if (didMoveViewController_) didMoveViewController_(to, from);
}

void VSAPagingViewDelegate::didScrollStart() {
    if (didStartScroll_) didStartScroll_();
}

void VSAPagingViewDelegate::didScrollEnd() {
    if (didEndScroll_) didEndScroll_();
}
