#pragma once
// Fixture of the paging tests: a paging controller as the root of a shown
// 375 × 667 window on the virtual clock, whose pages are logging
// controllers named "p0", "p1", …, each with its own colour and a big
// number; options whose every answer a test can set; a finger; and what
// the paging controller's blocks reported, in one list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "Vessa/PagingViewController/VSAPagingViewController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace pagingtest {

class TestOptions : public VSAPagingViewControllerOptions {
    PF_CLASS(TestOptions, VSAPagingViewControllerOptions)
  public:
    int64_t page = 0;
    double duration = 0.3;
    uint64_t policy = VSAPagingLazyLoadAdjacent;
    uint64_t mode = VSAPagingDisplayLinear;
    bool scrolls = true;

    int64_t defaultPage() const override { return page; }
    double animationDuration() const override { return duration; }
    uint64_t lazyLoadingPolicy() const override { return policy; }
    uint64_t displayMode() const override { return mode; }
    bool scrollEnabled() const override { return scrolls; }
};

constexpr uint64_t kCurrent = VSAPagingLazyLoadCurrent;
constexpr uint64_t kAdjacent = VSAPagingLazyLoadAdjacent;
constexpr uint64_t kAll = VSAPagingLazyLoadAll;
constexpr uint64_t kLinear = VSAPagingDisplayLinear;
constexpr uint64_t kCircular = VSAPagingDisplayCircular;

// The screen that embeds the paging controller: it places the paging view
// with constraints and passes its appearance on to its children.
class HostController : public UIViewController {
    PF_CLASS(HostController, UIViewController)
  protected:
    std::vector<Ref<UIViewController>> childrenForAppearance() const override {
        return childViewControllers();
    }
};

inline UIColor pageColour(uint64_t page) {
    static const UIColor colours[] = {UIColor(0.95, 0.45, 0.40, 1), UIColor(0.98, 0.75, 0.30, 1),
                                      UIColor(0.45, 0.78, 0.50, 1), UIColor(0.35, 0.62, 0.90, 1),
                                      UIColor(0.62, 0.48, 0.85, 1)};
    return colours[page % 5];
}

class PagingTest : public vctest::ControllersTest {
  public:
    static constexpr CGFloat kWidth = 375;
    static constexpr CGFloat kHeight = 667;

    Ref<TestOptions> options() {
        auto o = alloc<TestOptions>();
        return o;
    }

    // A paging controller of `count` pages with its blocks reporting into
    // the log, reloaded and shown in the window.
    Ref<VSAPagingViewController> showPaging(uint64_t count, Ref<TestOptions> o = nullptr,
                                            bool reload = true) {
        makePaging(count, std::move(o), reload);
        present();
        return paging;
    }

    // The same, not shown yet.
    Ref<VSAPagingViewController> makePaging(uint64_t count, Ref<TestOptions> o = nullptr,
                                            bool reload = true) {
        if (!o) o = options();
        paging = alloc<VSAPagingViewController>();
        paging->initWithOptions(o);
        pageCount = count;
        paging->setNumberOfPages([this] { return pageCount; });
        paging->setViewControllerAtPage([this](uint64_t page) -> Ref<UIViewController> {
            ++asked[page];
            if (missing.count(page)) return nullptr;
            auto vc = controller("p" + std::to_string(page));
            vc->view()->setBackgroundColor(pageColour(page));
            auto number = alloc<UILabel>();
            number->initWithFrame(CGRectMake(0, 250, kWidth, 120));
            number->setText(std::to_string(page));
            number->setFont(UIFont::boldSystemFontOfSize(96));
            number->setTextAlignment(NSTextAlignment::Center);
            number->setTextColor(UIColor::whiteColor());
            vc->view()->addSubview(number);
            return vc;
        });
        auto name = [](const Ref<UIViewController>& vc) {
            return vctest::LoggingNavigationDelegate::nameOf(vc);
        };
        paging->setWillMoveViewController(
            [this, name](const Ref<UIViewController>& to, const Ref<UIViewController>& from) {
                log->push_back("willMove(" + name(to) + "," + name(from) + ") " + rowText());
            });
        paging->setDidMoveViewController(
            [this, name](const Ref<UIViewController>& to, const Ref<UIViewController>& from) {
                log->push_back("didMove(" + name(to) + "," + name(from) + ") " + rowText());
            });
        paging->setDidStartScroll([this] { log->push_back("didStartScroll"); });
        paging->setDidEndScroll([this] { log->push_back("didEndScroll"); });
        if (reload) paging->reloadData();
        return paging;
    }

    // Puts the paging controller into a screen that pins it to its edges,
    // and shows that screen.
    void present() {
        host = alloc<HostController>();
        host->init();
        host->addChildViewController(paging);
        host->view()->addSubview(paging->view());
        for (auto edge : {NSLayoutAttribute::Left, NSLayoutAttribute::Right, NSLayoutAttribute::Top,
                          NSLayoutAttribute::Bottom})
            host->view()->addConstraint(NSLayoutConstraint::constraintWithItem(
                paging->view(), edge, NSLayoutRelation::Equal, host->view(), edge, 1, 0));
        paging->didMoveToParentViewController(host);
        show(host);
    }

    // The loaded pages from left to right as their views lie in the scroll
    // view, e.g. "p1 p2 p3".
    std::vector<Ref<UIViewController>> row() const {
        std::vector<Ref<UIViewController>> pages = paging->visibleControllers();
        std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
            return a->view()->frame().origin.x < b->view()->frame().origin.x;
        });
        return pages;
    }
    std::string rowText() const {
        std::string out;
        for (const auto& vc : row())
            out += (out.empty() ? "" : " ") + vctest::LoggingNavigationDelegate::nameOf(vc);
        return out;
    }
    // The paging controller's children that are pages, by name, sorted.
    std::vector<std::string> childNames() const {
        std::vector<std::string> out;
        for (const auto& vc : paging->childViewControllers())
            out.push_back(vctest::LoggingNavigationDelegate::nameOf(vc));
        std::sort(out.begin(), out.end());
        return out;
    }
    Ref<UIViewController> page(uint64_t n) const {
        auto it = paging->controllers().find(n);
        return it == paging->controllers().end() ? nullptr : it->second;
    }
    CGFloat offsetX() const { return paging->scrollView()->contentOffset().x; }

    // A horizontal drag across the middle of the screen by `dx` points in
    // ten steps of 1/60 s; `hold` keeps the finger still before lifting, so
    // the release carries no speed.
    void drag(CGFloat dx, bool hold = false) {
        const CGFloat startX = dx < 0 ? 300 : 75;
        std::vector<CGPoint> points;
        for (int i = 0; i <= 10; ++i) points.push_back(CGPointMake(startX + dx * i / 10, 400));
        if (hold)
            for (int i = 0; i < 10; ++i) points.push_back(points.back());
        finger.drag(points, 1.0 / 60);
    }

    Ref<HostController> host;
    Ref<VSAPagingViewController> paging;
    uint64_t pageCount = 0;
    std::map<uint64_t, int> asked;
    std::map<uint64_t, bool> missing;
};

}  // namespace pagingtest
