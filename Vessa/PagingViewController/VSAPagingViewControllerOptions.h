#pragma once
// What a paging controller is asked once, at creation: the page it starts
// on, how long an animated move takes, whether the user can drag, the
// background, which pages are kept in the view tree and whether the row of
// pages wraps. The class answers the defaults; a screen that wants other
// answers passes a subclass that overrides some of them.
#include <cstdint>

#include "Core/NSObject.h"
#include "UIKit/Graphics/UIColor.h"

// Which pages are in the view hierarchy.
enum : uint64_t {
    VSAPagingLazyLoadCurrent = 0,   // the current page only
    VSAPagingLazyLoadAdjacent = 1,  // the current, the previous and the next page
    VSAPagingLazyLoadAll = 2,       // every page
};

// Whether the row of pages ends or wraps.
enum : uint64_t {
    VSAPagingDisplayLinear = 0,
    // The first page's previous page is the last, the last page's next the
    // first. Needs at least three pages; with fewer the row is linear.
    VSAPagingDisplayCircular = 1,
};

class VSAPagingViewControllerOptions : public NSObject {
    PF_CLASS(VSAPagingViewControllerOptions, NSObject)
  public:
    virtual int64_t defaultPage() const { return 0; }
    virtual double animationDuration() const { return 0.3; }
    virtual bool scrollEnabled() const { return true; }
    virtual UIColor backgroundColor() const { return UIColor::whiteColor(); }
    virtual uint64_t lazyLoadingPolicy() const { return VSAPagingLazyLoadAdjacent; }
    virtual uint64_t displayMode() const { return VSAPagingDisplayLinear; }
};
