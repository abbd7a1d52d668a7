/*
 * Shows a row of child view controllers in a paging scroll view, attaching just those pages the
 * lazy loading policy asks for. Construction settles which controllers are children, layout then
 * chains their views with constraints, and the scroll offset is finally set to the current page's
 * frame. A finished drag is turned into a page number and goes through moveToPage, which changes
 * the current page and repeats those steps. The steps depend on their order: layout needs attached
 * views, and positioning needs frames that are already laid out.
 */
#include "Vessa/PagingViewController/VSAPagingViewController.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/NSLayoutConstraint.h"
#include "ui/Category/UIViewTree.h"

namespace {

using A = NSLayoutAttribute;

// view1.attr1 == view2.attr2, installed on the scroll view.
Ref<NSLayoutConstraint> equal(const Ref<UIView>& view1, A attr1, const Ref<UIView>& view2,
                              A attr2) {
    return NSLayoutConstraint::constraintWithItem(view1, attr1, NSLayoutRelation::Equal, view2,
                                                  attr2, 1, 0);
}

// Takes a list's constraints off `holder` and empties it.
void clearList(const KCTConstraintList& list, const Ref<UIView>& holder) {
    holder->removeConstraints(*list);
    list->clear();
}

}  // namespace

// ---- Creation ----

void VSAPagingViewController::initWithOptions(Ref<VSAPagingViewControllerOptions> options) {
    UIViewController::init();
    controllers_.clear();
    // Adjacent loading keeps at most the previous, current and next page attached.
    visibleControllers_.reserve(3);
    scrollView_ = alloc<UIScrollView>();
    scrollView_->initWithFrame(CGRectZero);
    scrollView_->setPagingEnabled(true);
    scrollView_->setDirectionalLockEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    // UIKit honours a status bar tap only when a single scroll view on screen accepts it, so this
    // one leaves the gesture to scroll views inside the pages.
    scrollView_->setScrollsToTop(false);
    scrollView_->setBounces(true);
    scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The delegate is held weakly because this controller owns the scroll view; a strong reference
    // back would keep both alive forever.
    scrollView_->setDelegate(Weak<UIScrollViewDelegate>(selfAsDelegate()));
    if (!options) {
        options = alloc<VSAPagingViewControllerOptions>();
    }
    options_ = std::move(options);
    // Must be set before setup(), since shouldLoad() and the layout compare pages with
    // currentIndex_.
    currentIndex_ = options_->defaultPage();
    setup();
}

Ref<UIScrollViewDelegate> VSAPagingViewController::selfAsDelegate() {
    return std::static_pointer_cast<VSAPagingViewController>(shared_from_this());
}

// The scroll view joins the root before its edges are constrained, as a constraint needs both
// views in one hierarchy. While numberOfPages_ is unset the page count is 0, so the last three
// steps create no pages and reloadData() has to be called once the callbacks are in place.
void VSAPagingViewController::setup() {
    const Ref<UIView> root = view();
    const UIColor background = options_->backgroundColor();
    root->setBackgroundColor(background);
    // The embedding screen places this view with constraints.
    root->setTranslatesAutoresizingMaskIntoConstraints(false);
    scrollView_->setBackgroundColor(background);
    scrollView_->setScrollEnabled(options_->scrollEnabled());
    root->addSubview(scrollView_);
    for (A edge : {A::Left, A::Right, A::Top, A::Bottom})
        root->addConstraint(equal(scrollView_, edge, root, edge));
    constructPagingViewControllers();
    layoutPagingViewControllers();
    adoptDefaultPage();
}

// ---- Pages ----

uint64_t VSAPagingViewController::pageCount() const {
    return numberOfPages_ ? numberOfPages_() : 0;
}

// A ring needs three distinct pages. With two, the previous and next page would be the same view,
// which cannot stand on both sides of the current one.
bool VSAPagingViewController::isCircular() const {
    return options_->displayMode() == VSAPagingDisplayCircular && pageCount() >= 3;
}

// On page 0 a ring of 5 gives 4, while a linear row gives -1. That value is no real page:
// shouldLoad() matches it with none, and loadedViewAtPage() and moveToPage() refuse it.
int64_t VSAPagingViewController::previousPage() const {
    const int64_t page = currentIndex_ - 1;
    if (isCircular() && page < 0) return int64_t(pageCount()) - 1;
    return page;
}

int64_t VSAPagingViewController::nextPage() const {
    const int64_t page = currentIndex_ + 1;
    // The subtraction cannot wrap, because isCircular() has already ensured at least three pages.
    // In a ring of 5, page 4 is followed by 0; a linear row yields 5, which moveToPage() refuses.
    if (isCircular() && uint64_t(page) > pageCount() - 1) return 0;
    return page;
}

bool VSAPagingViewController::shouldLoad(int64_t page) const {
    switch (options_->lazyLoadingPolicy()) {
        case VSAPagingLazyLoadCurrent:
            return page == currentIndex_;
        case VSAPagingLazyLoadAll:
            return true;
        default:  // adjacent, also for a policy this controller does not know
            return page == currentIndex_ || page == previousPage() || page == nextPage();
    }
}

// These are the cases where the current page usually does not sit at offset 0, so the pages stay
// transparent until the offset has been set.
bool VSAPagingViewController::shouldWaitForLayout() const {
    return isCircular() || options_->defaultPage() > 0;
}

// Creates each controller once and caches it by page number. A null answer is not cached, so the
// screen is asked again on the next lookup.
Ref<UIViewController> VSAPagingViewController::controllerAtPage(uint64_t page) {
    if (auto it = controllers_.find(page); it != controllers_.end()) return it->second;
    if (!viewControllerAtPage_) return nullptr;
    Ref<UIViewController> controller = viewControllerAtPage_(page);
    if (controller) controllers_[page] = controller;
    return controller;
}

// Visible here means being a child of this controller, not being on screen: the neighbours of the
// current page count too.
bool VSAPagingViewController::isVisible(const Ref<UIViewController>& controller) const {
    return controller && controller->parentViewController().get() == this;
}

// Follows UIKit's containment order: add the child, insert its view, then report the move. Asking
// for view() is what loads the page's view. A controller without one is taken out again and never
// enters visibleControllers_.
void VSAPagingViewController::attach(const Ref<UIViewController>& controller) {
    addChildViewController(controller);
    const Ref<UIView> page = controller->view();
    if (!page) {
        NSAssert(false, "%s doesn't have any view", controller->description().c_str());
        controller->removeFromParentViewController();
        return;
    }
    page->setFrame(CGRectZero);
    page->setBackgroundColor(page->backgroundColor().value_or(options_->backgroundColor()));
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    scrollView_->addSubview(page);
    controller->didMoveToParentViewController(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
    visibleControllers_.push_back(controller);
}

// Leaves visibleControllers_ untouched, so the caller has to drop the entry itself. viewIfLoaded()
// avoids loading a view merely to remove it.
void VSAPagingViewController::detach(const Ref<UIViewController>& controller) {
    controller->willMoveToParentViewController(nullptr);
    if (const Ref<UIView>& page = controller->viewIfLoaded()) page->removeFromSuperview();
    controller->removeFromParentViewController();
}

// Gives a view that layout may constrain against, or null. It neither creates a controller nor
// loads a view, and it insists that the view sits directly in the scroll view.
Ref<UIView> VSAPagingViewController::loadedViewAtPage(int64_t page) {
    if (page < 0 || uint64_t(page) >= pageCount()) return nullptr;
    auto it = controllers_.find(uint64_t(page));
    if (it == controllers_.end() || !isVisible(it->second)) return nullptr;
    const Ref<UIView>& view = it->second->viewIfLoaded();
    return view && view->superview() == scrollView_ ? view : nullptr;
}

// Brings the attached children in line with currentIndex_ and the policy. Controllers are
// requested for every page, including those not loaded now; the policy limits which of them get
// attached. Pages already attached are left alone, so repeated calls are harmless to them.
void VSAPagingViewController::constructPagingViewControllers() {
    const uint64_t count = pageCount();
    for (uint64_t page = 0; page < count; ++page) {
        const Ref<UIViewController> controller = controllerAtPage(page);
        // A page without a controller has nothing to show.
        if (!controller) continue;
        if (!shouldLoad(int64_t(page))) {
            if (isVisible(controller)) {
                detach(controller);
                std::erase(visibleControllers_, controller);
            }
            continue;
        }
        if (isVisible(controller)) continue;
        attach(controller);
    }
}

// Rebuilds the row from nothing. With 5 linear pages, adjacent loading and page 2 current, page 1
// is pinned to the scroll view's leading edge, page 2 follows page 1, and page 3 follows page 2
// and is pinned to the trailing edge. At a width of 320 the content is then 960 wide. In a ring
// with page 0 current, the row is 4, 0, 1.
void VSAPagingViewController::layoutPagingViewControllers() {
    const Ref<UIScrollView>& scroll = scrollView_;
    // Passes a copy, so the removal cannot walk the same container it is shrinking.
    scroll->removeConstraints(std::vector<Ref<NSLayoutConstraint>>(scroll->constraints()));
    const uint64_t count = pageCount();
    const uint64_t policy = options_->lazyLoadingPolicy();
    const bool circular = isCircular();
    auto install = [&](const Ref<NSLayoutConstraint>& c) {
        scroll->addConstraint(c);
        return c;
    };
    for (uint64_t p = 0; p < count; ++p) {
        const int64_t page = int64_t(p);
        if (!shouldLoad(page)) continue;
        const Ref<UIView> view = loadedViewAtPage(page);
        if (!view) continue;
        const KCTConstraintList leadings = kct_leadings(view);
        const KCTConstraintList trailings = kct_trailings(view);
        // Turned off when a neighbour the page must attach to is not loaded; the page then gets no
        // size or vertical constraints either.
        bool placed = true;
        // A lone page fills the content by itself and has no neighbour to chain to, so this case
        // precedes the ring and row cases.
        if (policy == VSAPagingLazyLoadCurrent || count == 1) {
            install(equal(view, A::Left, scroll, A::Left));
            install(equal(view, A::Right, scroll, A::Right));
        } else if (circular && page == currentIndex_) {
            const Ref<UIView> previous = loadedViewAtPage(previousPage());
            const Ref<UIView> next = loadedViewAtPage(nextPage());
            if (!previous || !next) {
                placed = false;
            } else {
                // The middle page of a ring touches neither end of the content, so edge
                // constraints recorded while it was an end page must go.
                clearList(leadings, scroll);
                clearList(trailings, scroll);
                install(equal(view, A::Leading, previous, A::Trailing));
                install(equal(view, A::Trailing, next, A::Leading));
            }
        } else if (circular && page == previousPage()) {
            leadings->push_back(install(equal(scroll, A::Leading, view, A::Leading)));
        } else if (circular && page == nextPage()) {
            trailings->push_back(install(equal(scroll, A::Trailing, view, A::Trailing)));
        } else if (circular) {
            // Outside the row of three: no place of its own.
        } else if (page == 0 || (policy != VSAPagingLazyLoadAll && page == previousPage())) {
            // The first loaded page holds the leading end of the content. Under the load-all
            // policy that is page 0 alone, because the previous page is then an ordinary inner
            // page.
            leadings->push_back(install(equal(scroll, A::Leading, view, A::Leading)));
        } else if (uint64_t(page) == count - 1 ||
                   (policy != VSAPagingLazyLoadAll && page == nextPage())) {
            const Ref<UIView> before = loadedViewAtPage(page - 1);
            if (!before) {
                placed = false;
            } else {
                // The last loaded page closes the content: without its trailing constraint the
                // scroll view could not derive a content width from the row.
                clearList(trailings, scroll);
                install(equal(view, A::Leading, before, A::Trailing));
                trailings->push_back(install(equal(scroll, A::Trailing, view, A::Trailing)));
            }
        } else {
            const Ref<UIView> before = loadedViewAtPage(page - 1);
            if (!before) {
                placed = false;
            } else {
                clearList(leadings, scroll);
                clearList(trailings, scroll);
                install(equal(view, A::Leading, before, A::Trailing));
            }
        }
        if (!placed) continue;
        // Matching the scroll view's own width and height makes each page exactly one paging step
        // wide and rules out vertical scrolling.
        install(equal(view, A::Width, scroll, A::Width));
        install(equal(view, A::Top, scroll, A::Top));
        install(equal(view, A::Bottom, scroll, A::Bottom));
        install(equal(view, A::Height, scroll, A::Height));
    }
    const Ref<UIView> root = view();
    // Layout is forced now because positionMenuController() reads the page's frame, which would
    // otherwise still be the old one.
    root->setNeedsLayout();
    root->layoutIfNeeded();
}

// Scrolls to wherever the current page was laid out instead of computing index times width. With
// page 3 in the middle of a three-page row 320 wide, the offset is 320, not 960. Does nothing
// while the page is not in the scroll view.
void VSAPagingViewController::positionMenuController() {
    if (!currentViewController_) return;
    const Ref<UIView>& page = currentViewController_->viewIfLoaded();
    if (!page || page->superview() != scrollView_) return;
    const CGPoint offset = scrollView_->contentOffset();
    scrollView_->setContentOffset(CGPointMake(CGRectGetMinX(page->frame()), offset.y));
}

void VSAPagingViewController::setVisibleAlpha(CGFloat alpha) {
    for (const auto& controller : visibleControllers_)
        if (const Ref<UIView>& page = controller->viewIfLoaded()) page->setAlpha(alpha);
}

void VSAPagingViewController::showVisibleControllers() {
    if (shouldWaitForLayout()) setVisibleAlpha(1);
}

void VSAPagingViewController::hideVisibleControllers() {
    if (shouldWaitForLayout()) setVisibleAlpha(0);
}

// Needs the controllers to be constructed first, as it only searches the cache. If the default
// page has no controller, the current one stays null and moveToPage() refuses to move.
void VSAPagingViewController::adoptDefaultPage() {
    currentIndex_ = options_->defaultPage();
    currentViewController_ = nullptr;
    if (currentIndex_ >= 0)
        if (auto it = controllers_.find(uint64_t(currentIndex_)); it != controllers_.end())
            currentViewController_ = it->second;
    hideVisibleControllers();
}

// ---- Reload ----

void VSAPagingViewController::dropPages() {
    // Only the page controllers made here: a child the screen added itself
    // is the screen's to remove.
    std::vector<Ref<UIViewController>> managed = visibleControllers_;
    // Cached controllers are merged in without duplicates, so each one is detached at most once.
    for (const auto& [page, controller] : controllers_)
        if (std::find(managed.begin(), managed.end(), controller) == managed.end())
            managed.push_back(controller);
    // The bookkeeping is emptied before detaching, so code that detaching calls into finds no
    // stale pages; the local list keeps the controllers alive until the end.
    controllers_.clear();
    visibleControllers_.clear();
    currentViewController_ = nullptr;
    for (const auto& controller : managed)
        if (isVisible(controller)) detach(controller);
}

void VSAPagingViewController::reloadData() {
    if (PF_REQUIRE_MAIN("VSAPagingViewController.reloadData")) return;
    dropPages();
    constructPagingViewControllers();
    layoutPagingViewControllers();
    adoptDefaultPage();
}

// Only setup() puts the scroll view into the root view, so reloadData() does not bring it back
// after this.
void VSAPagingViewController::cleanup() {
    if (PF_REQUIRE_MAIN("VSAPagingViewController.cleanup")) return;
    dropPages();
    scrollView_->removeFromSuperview();
}

// ---- Moving ----

void VSAPagingViewController::moveToPage(int64_t page, bool animated) {
    if (PF_REQUIRE_MAIN("VSAPagingViewController.moveToPage")) return;
    // The cast turns a negative page into a huge number, so one comparison refuses both ends: -1
    // from previousPage() and the page count from nextPage().
    if (uint64_t(page) >= pageCount() || page == currentIndex_ || !currentViewController_) return;
    const Ref<UIViewController> target = controllerAtPage(uint64_t(page));
    // A page the screen gave no controller for cannot become current: the
    // pages would be left without a current one and refuse every move.
    if (!target) return;
    // Hides the ring while its three pages change places; finish makes them opaque again.
    if (options_->lazyLoadingPolicy() == VSAPagingLazyLoadAdjacent && isCircular())
        setVisibleAlpha(0);
    const Ref<UIViewController> previous = currentViewController_;
    // Called before the state changes, so the callback still sees the old current page.
    if (willMoveViewController_) willMoveViewController_(target, previous);
    currentIndex_ = page;
    currentViewController_ = target;
    const double duration = animated ? options_->animationDuration() : 0;
    const Weak<VSAPagingViewController> weakSelf =
        std::static_pointer_cast<VSAPagingViewController>(shared_from_this());
    // Holds the controller weakly, so a pending animation does not keep a closed screen alive, but
    // holds both pages strongly for the didMove callback. Rebuilding the row waits until here
    // because the animation scrolls across the row as it was before the move.
    auto finish = [weakSelf, target, previous](bool) {
        const Ref<VSAPagingViewController> self = weakSelf.lock();
        if (!self) return;
        self->constructPagingViewControllers();
        self->layoutPagingViewControllers();
        const Ref<UIView> root = self->view();
        root->setNeedsLayout();
        root->layoutIfNeeded();
        self->setVisibleAlpha(1);
        if (self->didMoveViewController_) self->didMoveViewController_(target, previous);
    };
    if (duration > 0) {
        UIView::animateWithDuration(
            duration,
            [weakSelf] {
                if (auto self = weakSelf.lock()) self->positionMenuController();
            },
            finish);
    } else {
        // Without animation, finish runs before moveToPage() returns, and so does the didMove
        // callback.
        positionMenuController();
        finish(true);
    }
}

// ---- Settling after a drag ----

int64_t VSAPagingViewController::currentPagingViewPosition() const {
    const CGFloat width = scrollView_->frame().size.width;
    if (width <= 0) return 1;
    // Gives the slot in a three-page row: 0 previous, 1 current, 2 next. At width 320, offset 0
    // gives ceil(-0.5) = 0, offset 320 gives ceil(0.5) = 1 and offset 640 gives ceil(1.5) = 2.
    int64_t position = int64_t(std::ceil((scrollView_->contentOffset().x - width / 2) / width));
    // A linear row that starts with page 0 has no previous page before it.
    if (!isCircular() && currentIndex_ == 0 && scrollView_->contentSize().width < 3 * width)
        position += 1;
    return position;
}

int64_t VSAPagingViewController::settlePage() const {
    // With all pages in the row, the offset itself names the page: 640 / 320 = 2. The other
    // policies load a window around the current page, so the slot must be translated relative to
    // it.
    if (options_->lazyLoadingPolicy() == VSAPagingLazyLoadAll) {
        if (!scrollView_) return currentIndex_;
        const int64_t x = int64_t(scrollView_->contentOffset().x);
        const int64_t width = int64_t(scrollView_->frame().size.width);
        return width == 0 ? 0 : x / width;
    }
    switch (currentPagingViewPosition()) {
        case 0:
            return previousPage();
        case 2:
            return nextPage();
        default:
            return currentIndex_;
    }
}

void VSAPagingViewController::scrollViewWillBeginDragging(UIScrollView&) {
    if (didStartScroll_) didStartScroll_();
}

// The result may be the current page or lie outside the row; moveToPage() ignores both. No
// animation is needed, since the drag has already brought the page into view and only the row has
// to be rebuilt around it.
void VSAPagingViewController::scrollViewDidEndDecelerating(UIScrollView&) {
    if (didEndScroll_) didEndScroll_();
    moveToPage(settlePage(), false);
}

// ---- View life cycle ----

void VSAPagingViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The offset is set before the pages become opaque, so the user does not see the row at a
    // wrong position.
    positionMenuController();
    showVisibleControllers();
}

// A layout pass, such as one after a size change, can shift the current page's frame, so the
// offset is matched to it again.
void VSAPagingViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    positionMenuController();
}
