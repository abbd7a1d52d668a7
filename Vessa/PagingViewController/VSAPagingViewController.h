#pragma once
// A container that shows child view controllers as horizontal pages of one
// paging scroll view. The screen supplies the page count and a maker of
// each page's controller through blocks and then calls reloadData; only the
// pages the lazy-loading policy names are children, placed side by side
// with constraints (so the content is as many page widths wide as the row),
// and the current page is brought into view by the scroll offset. Page
// changes and drags are reported through blocks. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"
#include "Vessa/PagingViewController/VSAPagingViewControllerOptions.h"

class VSAPagingViewController : public UIViewController, public UIScrollViewDelegate {
    PF_CLASS(VSAPagingViewController, UIViewController)
  public:
    using NumberOfPagesBlock = std::function<uint64_t()>;
    using ViewControllerAtPageBlock = std::function<Ref<UIViewController>(uint64_t page)>;
    using MoveBlock =
        std::function<void(const Ref<UIViewController>& to, const Ref<UIViewController>& from)>;
    using ScrollBlock = std::function<void()>;

    // Makes the root view and the scroll view and sets them up; nullptr
    // options stand for the defaults. No pages until reloadData.
    void initWithOptions(Ref<VSAPagingViewControllerOptions> options);

    // Drops every page controller this controller made, asks the blocks
    // anew and returns to the default page. Children the screen added
    // itself stay.
    void reloadData();
    // Makes `page` current, scrolling to it (over the options' duration when
    // animated). Ignored for a page outside the count, the current page, or
    // while there is no current controller.
    void moveToPage(int64_t page, bool animated);
    // Forgets every page and takes the scroll view out of the view for good.
    void cleanup();

    int64_t currentPage() const { return currentIndex_; }
    void update(int64_t page) { currentIndex_ = page; }
    // The neighbours of the current page; in a linear row they may be -1 or
    // the page count, which are no pages.
    int64_t previousPage() const;
    int64_t nextPage() const;

    // ---- State ----
    const std::map<uint64_t, Ref<UIViewController>>& controllers() const { return controllers_; }
    const std::vector<Ref<UIViewController>>& visibleControllers() const {
        return visibleControllers_;
    }
    const Ref<UIViewController>& currentViewController() const { return currentViewController_; }
    const Ref<UIScrollView>& scrollView() const { return scrollView_; }
    const Ref<VSAPagingViewControllerOptions>& options() const { return options_; }
    int64_t currentIndex() const { return currentIndex_; }

    // ---- Blocks ----
    const NumberOfPagesBlock& numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(NumberOfPagesBlock block) { numberOfPages_ = std::move(block); }
    const ViewControllerAtPageBlock& viewControllerAtPage() const { return viewControllerAtPage_; }
    void setViewControllerAtPage(ViewControllerAtPageBlock block) {
        viewControllerAtPage_ = std::move(block);
    }
    // Before a move, with (target, present controller).
    const MoveBlock& willMoveViewController() const { return willMoveViewController_; }
    void setWillMoveViewController(MoveBlock block) { willMoveViewController_ = std::move(block); }
    // After a move has rebuilt the pages, with (target, previous controller).
    const MoveBlock& didMoveViewController() const { return didMoveViewController_; }
    void setDidMoveViewController(MoveBlock block) { didMoveViewController_ = std::move(block); }
    // The user began to drag.
    const ScrollBlock& didStartScroll() const { return didStartScroll_; }
    void setDidStartScroll(ScrollBlock block) { didStartScroll_ = std::move(block); }
    // The pages came to rest after a drag (before the controller settles on
    // the page in view).
    const ScrollBlock& didEndScroll() const { return didEndScroll_; }
    void setDidEndScroll(ScrollBlock block) { didEndScroll_ = std::move(block); }

    // ---- View life cycle ----
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // ---- Scroll view delegate ----
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  private:
    uint64_t pageCount() const;
    // The row wraps only in circular mode with at least three pages; with
    // fewer, previous and next would be one page, or the page itself.
    bool isCircular() const;
    bool shouldLoad(int64_t page) const;
    bool shouldWaitForLayout() const;
    // The page's controller, asked of viewControllerAtPage once and cached.
    Ref<UIViewController> controllerAtPage(uint64_t page);
    // A page controller is loaded when it is this controller's child.
    bool isVisible(const Ref<UIViewController>& controller) const;
    void attach(const Ref<UIViewController>& controller);
    void detach(const Ref<UIViewController>& controller);
    // The root view of a loaded page, else nullptr.
    Ref<UIView> loadedViewAtPage(int64_t page);

    void setup();
    void constructPagingViewControllers();
    void layoutPagingViewControllers();
    void positionMenuController();
    void showVisibleControllers();
    void hideVisibleControllers();
    void setVisibleAlpha(CGFloat alpha);
    // Resets the current page to the default one after a set-up or reload.
    void adoptDefaultPage();
    // Forgets every page and detaches the children this controller made.
    void dropPages();
    // Where the page in view sits in the row: 0 previous, 1 current, 2 next.
    int64_t currentPagingViewPosition() const;
    int64_t settlePage() const;

    Ref<UIScrollViewDelegate> selfAsDelegate();

    std::map<uint64_t, Ref<UIViewController>> controllers_;
    std::vector<Ref<UIViewController>> visibleControllers_;
    Ref<UIViewController> currentViewController_;
    Ref<UIScrollView> scrollView_;
    Ref<VSAPagingViewControllerOptions> options_;
    int64_t currentIndex_ = 0;

    NumberOfPagesBlock numberOfPages_;
    ViewControllerAtPageBlock viewControllerAtPage_;
    MoveBlock willMoveViewController_;
    MoveBlock didMoveViewController_;
    ScrollBlock didStartScroll_;
    ScrollBlock didEndScroll_;
};
