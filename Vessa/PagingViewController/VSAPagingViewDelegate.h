#pragma once
// Page-change and scrolling reports as an object: each operation calls the
// block of the same name when it is set, passing (to, from) for the moves.
// A screen may subclass it and override the operations instead. The paging
// controller reports through its own blocks and never calls one of these.
#include <functional>

#include "Core/NSObject.h"
#include "UIKit/UIViewController.h"

class VSAPagingViewDelegate : public NSObject {
    PF_CLASS(VSAPagingViewDelegate, NSObject)
  public:
    using MoveBlock =
        std::function<void(const Ref<UIViewController>& to, const Ref<UIViewController>& from)>;
    using ScrollBlock = std::function<void()>;

    virtual void willMoveControllerTo(const Ref<UIViewController>& to,
                                      const Ref<UIViewController>& from);
    virtual void didMoveControllerTo(const Ref<UIViewController>& to,
                                     const Ref<UIViewController>& from);
    virtual void didScrollStart();
    virtual void didScrollEnd();

    const MoveBlock& willMoveViewController() const { return willMoveViewController_; }
    void setWillMoveViewController(MoveBlock block) { willMoveViewController_ = std::move(block); }
    const MoveBlock& didMoveViewController() const { return didMoveViewController_; }
    void setDidMoveViewController(MoveBlock block) { didMoveViewController_ = std::move(block); }
    const ScrollBlock& didStartScroll() const { return didStartScroll_; }
    void setDidStartScroll(ScrollBlock block) { didStartScroll_ = std::move(block); }
    const ScrollBlock& didEndScroll() const { return didEndScroll_; }
    void setDidEndScroll(ScrollBlock block) { didEndScroll_ = std::move(block); }

  private:
    MoveBlock willMoveViewController_;
    MoveBlock didMoveViewController_;
    ScrollBlock didStartScroll_;
    ScrollBlock didEndScroll_;
};
