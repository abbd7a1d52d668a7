#pragma once
// A scroll-view delegate whose every callback is a closure property, the
// proxy passed first. The screen that owns the scroll view keeps the proxy
// alive; the proxy holds the scroll view weakly.
//
// Two questions are answered on demand: viewForZoomingInScrollView and
// scrollViewShouldScrollToTop are not answered (the scroll view keeps its
// defaults: no zooming, scroll to top allowed) until their closure is set
// on some proxy. Setting one registers the answer on that proxy's class
// for the rest of the process: from then on every proxy of that class and
// of its subclasses answers it (no view / YES without a closure of its
// own), while sibling classes are not affected.
#include <functional>

#include "UIKit/UIScrollView.h"

class VSAScrollViewProxy : public NSObject, public UIScrollViewDelegate {
    PF_CLASS(VSAScrollViewProxy, NSObject)
  public:
    using Event = std::function<void(VSAScrollViewProxy& proxy, UIScrollView& scrollView)>;
    using WillEndDragging = std::function<void(VSAScrollViewProxy& proxy, UIScrollView& scrollView,
                                               CGPoint velocity, CGPoint* targetContentOffset)>;
    using DidEndDragging =
        std::function<void(VSAScrollViewProxy& proxy, UIScrollView& scrollView, bool decelerate)>;
    using WillBeginZooming = std::function<void(VSAScrollViewProxy& proxy, UIScrollView& scrollView,
                                                const Ref<UIView>& view)>;
    using DidEndZooming = std::function<void(VSAScrollViewProxy& proxy, UIScrollView& scrollView,
                                             const Ref<UIView>& view, CGFloat scale)>;
    // Its result is dropped.
    using DidScrollToTop =
        std::function<Ref<NSObject>(VSAScrollViewProxy& proxy, UIScrollView& scrollView)>;
    using ViewForZooming =
        std::function<Ref<UIView>(VSAScrollViewProxy& proxy, UIScrollView& scrollView)>;
    using ShouldScrollToTop =
        std::function<bool(VSAScrollViewProxy& proxy, UIScrollView& scrollView)>;

    static constexpr Sel kViewForZoomingSelector = "viewForZoomingInScrollView:";
    static constexpr Sel kShouldScrollToTopSelector = "scrollViewShouldScrollToTop:";

    // A new proxy of class T made with initWithScrollView.
    template <class T = VSAScrollViewProxy>
    static Ref<T> proxy(const Ref<UIScrollView>& scrollView) {
        auto made = alloc<T>();
        made->initWithScrollView(scrollView);
        return made;
    }

    // Keeps the scroll view weakly; does not become its delegate (the
    // caller or a subclass initialiser does that).
    virtual void initWithScrollView(const Ref<UIScrollView>& scrollView);
    // Not a supported initialiser: reported to the assertion handler
    // ("call initWithScrollView instead"); if that returns, the proxy goes
    // on with a new empty scroll view of its own, which nothing holds.
    virtual void init();

    Ref<UIScrollView> scrollView() const { return scrollView_.lock(); }
    void setScrollView(const Ref<UIScrollView>& scrollView) { scrollView_ = scrollView; }

    // ---- Closures ----
    const Event& didScroll() const { return didScroll_; }
    void setDidScroll(Event block) { didScroll_ = std::move(block); }
    const Event& didZoom() const { return didZoom_; }
    void setDidZoom(Event block) { didZoom_ = std::move(block); }
    const Event& willBeginDragging() const { return willBeginDragging_; }
    void setWillBeginDragging(Event block) { willBeginDragging_ = std::move(block); }
    const WillEndDragging& willEndDragging() const { return willEndDragging_; }
    void setWillEndDragging(WillEndDragging block) { willEndDragging_ = std::move(block); }
    const DidEndDragging& didEndDragging() const { return didEndDragging_; }
    void setDidEndDragging(DidEndDragging block) { didEndDragging_ = std::move(block); }
    const Event& willBeginDecelerating() const { return willBeginDecelerating_; }
    void setWillBeginDecelerating(Event block) { willBeginDecelerating_ = std::move(block); }
    const Event& didEndDecelerating() const { return didEndDecelerating_; }
    void setDidEndDecelerating(Event block) { didEndDecelerating_ = std::move(block); }
    const Event& didEndScrollingAnimation() const { return didEndScrollingAnimation_; }
    void setDidEndScrollingAnimation(Event block) { didEndScrollingAnimation_ = std::move(block); }
    const WillBeginZooming& willBeginZooming() const { return willBeginZooming_; }
    void setWillBeginZooming(WillBeginZooming block) { willBeginZooming_ = std::move(block); }
    const DidEndZooming& didEndZooming() const { return didEndZooming_; }
    void setDidEndZooming(DidEndZooming block) { didEndZooming_ = std::move(block); }
    const DidScrollToTop& didScrollToTop() const { return didScrollToTop_; }
    void setDidScrollToTop(DidScrollToTop block) { didScrollToTop_ = std::move(block); }
    const ViewForZooming& viewForZooming() const { return viewForZooming_; }
    // Also registers viewForZoomingInScrollView on this proxy's class.
    void setViewForZooming(ViewForZooming block);
    const ShouldScrollToTop& shouldScrollToTop() const { return shouldScrollToTop_; }
    // Also registers scrollViewShouldScrollToTop on this proxy's class.
    void setShouldScrollToTop(ShouldScrollToTop block);

    // ---- UIScrollViewDelegate ----
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidZoom(UIScrollView& scrollView) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
    void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity,
                                   CGPoint& targetContentOffset) override;
    void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;
    void scrollViewWillBeginZooming(UIScrollView& scrollView, const Ref<UIView>& view) override;
    void scrollViewDidEndZooming(UIScrollView& scrollView, const Ref<UIView>& view,
                                 CGFloat scale) override;
    void scrollViewDidScrollToTop(UIScrollView& scrollView) override;
    std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView& scrollView) override;
    std::optional<bool> scrollViewShouldScrollToTop(UIScrollView& scrollView) override;

  protected:
    // Adds `selector` to the answered set of this proxy's own class (never
    // undone; subclasses inherit it, the base class does not see it).
    void registerOptionalOperation(Sel selector) const;
    // Whether this proxy's class (or a base class) has gained `selector`.
    bool answers(Sel selector) const;

  private:
    Weak<UIScrollView> scrollView_;
    Event didScroll_;
    Event didZoom_;
    Event willBeginDragging_;
    WillEndDragging willEndDragging_;
    DidEndDragging didEndDragging_;
    Event willBeginDecelerating_;
    Event didEndDecelerating_;
    Event didEndScrollingAnimation_;
    WillBeginZooming willBeginZooming_;
    DidEndZooming didEndZooming_;
    DidScrollToTop didScrollToTop_;
    ViewForZooming viewForZooming_;
    ShouldScrollToTop shouldScrollToTop_;
};

// For subclasses that also derive from another scroll-view delegate (the
// table delegate): one overrider of every scroll callback, sending each to
// the proxy's own handling.
#define VSA_FORWARD_SCROLL_VIEW_DELEGATE(Base)                                                \
    void scrollViewDidScroll(UIScrollView& s) override {                                      \
        Base::scrollViewDidScroll(s);                                                         \
    }                                                                                         \
    void scrollViewDidZoom(UIScrollView& s) override {                                        \
        Base::scrollViewDidZoom(s);                                                           \
    }                                                                                         \
    void scrollViewWillBeginDragging(UIScrollView& s) override {                              \
        Base::scrollViewWillBeginDragging(s);                                                 \
    }                                                                                         \
    void scrollViewWillEndDragging(UIScrollView& s, CGPoint v, CGPoint& t) override {         \
        Base::scrollViewWillEndDragging(s, v, t);                                             \
    }                                                                                         \
    void scrollViewDidEndDragging(UIScrollView& s, bool d) override {                         \
        Base::scrollViewDidEndDragging(s, d);                                                 \
    }                                                                                         \
    void scrollViewWillBeginDecelerating(UIScrollView& s) override {                          \
        Base::scrollViewWillBeginDecelerating(s);                                             \
    }                                                                                         \
    void scrollViewDidEndDecelerating(UIScrollView& s) override {                             \
        Base::scrollViewDidEndDecelerating(s);                                                \
    }                                                                                         \
    void scrollViewDidEndScrollingAnimation(UIScrollView& s) override {                       \
        Base::scrollViewDidEndScrollingAnimation(s);                                          \
    }                                                                                         \
    void scrollViewWillBeginZooming(UIScrollView& s, const Ref<UIView>& v) override {         \
        Base::scrollViewWillBeginZooming(s, v);                                               \
    }                                                                                         \
    void scrollViewDidEndZooming(UIScrollView& s, const Ref<UIView>& v, CGFloat k) override { \
        Base::scrollViewDidEndZooming(s, v, k);                                               \
    }                                                                                         \
    void scrollViewDidScrollToTop(UIScrollView& s) override {                                 \
        Base::scrollViewDidScrollToTop(s);                                                    \
    }                                                                                         \
    std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView& s) override {         \
        return Base::viewForZoomingInScrollView(s);                                           \
    }                                                                                         \
    std::optional<bool> scrollViewShouldScrollToTop(UIScrollView& s) override {               \
        return Base::scrollViewShouldScrollToTop(s);                                          \
    }
