#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIApplication.h"
#include "UIKitTestSupport.h"

namespace {

using namespace uikittest;
using platform::testing::runUntilIdle;

// Lays out its first subview to fill its width, and records what it saw.
class Column : public HookView {
    PF_CLASS(Column, HookView)
  public:
    void layoutSubviews() override {
        HookView::layoutSubviews();
        if (!subviews().empty()) subviews()[0]->setFrame(CGRectMake(0, 0, bounds().size.width, 30));
    }
};

// Records the frame it has when it is laid out.
class Probe : public HookView {
    PF_CLASS(Probe, HookView)
  public:
    std::vector<CGRect> framesSeen;
    void layoutSubviews() override {
        HookView::layoutSubviews();
        framesSeen.push_back(frame());
    }
};

class UIViewLayout : public UIKitTest {};

TEST_F(UIViewLayout, CommitPhaseLaysOutWindowsTopDownAfterEachTurn) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto w = makeWindow(CGRectMake(0, 0, 320, 480));
    auto col = makeView<Column>(CGRectMake(0, 0, 100, 100), "col");
    auto first = makeView<Probe>(CGRectMake(0, 0, 10, 10), "first");
    auto second = makeView<Probe>(CGRectMake(0, 0, 10, 10), "second");
    for (const auto& v : {Ref<HookView>(col), Ref<HookView>(first), Ref<HookView>(second)})
        v->log = log;
    w->addSubview(col);
    col->addSubview(first);
    col->addSubview(second);
    log->clear();

    EXPECT_TRUE(col->needsLayout());
    runUntilIdle();
    // The parent first; a child is laid out after its parent set its frame.
    EXPECT_EQ(*log, (std::vector<std::string>{"col.layoutSubviews", "first.layoutSubviews",
                                              "second.layoutSubviews"}));
    EXPECT_EQ(first->framesSeen, std::vector<CGRect>{CGRectMake(0, 0, 100, 30)});
    EXPECT_FALSE(col->needsLayout());

    // Nothing marked: no layout in the next turn.
    log->clear();
    runUntilIdle();
    EXPECT_TRUE(log->empty());

    // A new size lays out the view and its superview (not the sibling).
    col->setFrame(CGRectMake(0, 0, 200, 100));
    runUntilIdle();
    EXPECT_EQ(*log, (std::vector<std::string>{"col.layoutSubviews", "first.layoutSubviews"}));
    EXPECT_EQ(first->frame(), CGRectMake(0, 0, 200, 30));

    // Moving without resizing lays out nothing.
    log->clear();
    col->setCenter(CGPointMake(10, 10));
    runUntilIdle();
    EXPECT_TRUE(log->empty());
}

TEST_F(UIViewLayout, LayoutIfNeededRunsNowOnlyWhereMarked) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto parent = makeView<HookView>(CGRectMake(0, 0, 10, 10), "parent");
    auto child = makeView<HookView>(CGRectMake(0, 0, 10, 10), "child");
    parent->log = log;
    child->log = log;
    parent->addSubview(child);
    log->clear();
    parent->layoutIfNeeded();
    EXPECT_EQ(*log, (std::vector<std::string>{"parent.layoutSubviews", "child.layoutSubviews"}));

    log->clear();
    child->setNeedsLayout();
    parent->layoutIfNeeded();
    EXPECT_EQ(*log, std::vector<std::string>{"child.layoutSubviews"});

    log->clear();
    parent->layoutIfNeeded();
    EXPECT_TRUE(log->empty());
}

// Fills itself with red and counts its drawings.
class Swatch : public UIView {
    PF_CLASS(Swatch, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    int draws = 0;
    CGRect lastRect = CGRectNull;
    void drawRect(CGRect rect) override {
        ++draws;
        lastRect = rect;
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        ASSERT_TRUE(ctx);
        ctx->setFillColorWithColor(CGColor::rgb(1, 0, 0, 1));
        ctx->fillRect(rect);
    }
};

TEST_F(UIViewLayout, DrawingViewsGetABackingStoreUntilMarkedAgain) {
    auto v = makeView<Swatch>(CGRectMake(0, 0, 20, 10));
    EXPECT_TRUE(v->needsDisplay()) << "a drawing view starts stale";
    v->layer()->displayIfNeeded();
    ASSERT_EQ(v->draws, 1);
    EXPECT_EQ(v->lastRect, CGRectMake(0, 0, 20, 10));
    const CGImageRef store = v->layer()->contents();
    ASSERT_TRUE(store);
    // At the screen's scale (2 by default).
    EXPECT_EQ(store->width(), 40u);
    EXPECT_EQ(store->height(), 20u);
    EXPECT_EQ(store->argb32()[0], 0xFFFF0000u);

    v->layer()->displayIfNeeded();
    EXPECT_EQ(v->draws, 1) << "kept until marked";

    v->setNeedsDisplay();
    v->layer()->displayIfNeeded();
    EXPECT_EQ(v->draws, 2);

    // Resizing redraws only in redraw mode.
    v->setFrame(CGRectMake(0, 0, 30, 10));
    EXPECT_FALSE(v->needsDisplay());
    v->setContentMode(UIViewContentMode::Redraw);
    v->setFrame(CGRectMake(0, 0, 40, 10));
    EXPECT_TRUE(v->needsDisplay());

    // A view that does not draw keeps no backing store.
    auto plain = makeView(CGRectMake(0, 0, 20, 10));
    plain->setNeedsDisplay();
    plain->layer()->displayIfNeeded();
    EXPECT_EQ(plain->layer()->contents(), nullptr);
}

// A view too long for a backing store at its scale is drawn whole at the
// largest scale that fits, not left blank.
TEST_F(UIViewLayout, ViewsBeyondTheLargestBackingStoreAreDrawnAtALowerScale) {
    struct Case {
        CGSize size;
        size_t width, height;  // of the store
    } cases[] = {
        {CGSizeMake(20, 16000), 40, 32000},      // fits at the screen's scale
        {CGSizeMake(20, 60000), 11, 32767},      // too tall: about half the scale
        {CGSizeMake(70000, 10), 32767, 5},       // too wide
        {CGSizeMake(17000, 17000), 5793, 5793},  // both: within a strip's pixels
    };
    for (const Case& c : cases) {
        auto v = makeView<Swatch>(CGRectMake(0, 0, c.size.width, c.size.height));
        v->layer()->displayIfNeeded();
        ASSERT_EQ(v->draws, 1);
        const CGImageRef store = v->layer()->contents();
        ASSERT_TRUE(store) << c.size.width << "x" << c.size.height;
        EXPECT_NEAR(double(store->width()), double(c.width), 1.0);
        EXPECT_NEAR(double(store->height()), double(c.height), 1.0);
        // Painted to its far corner (the last pixels are only partly covered
        // at a fractional scale).
        const auto& px = store->argb32();
        EXPECT_EQ(px.front(), 0xFFFF0000u);
        EXPECT_EQ(px[(store->height() - 2) * store->width() + store->width() - 2], 0xFFFF0000u);
    }
}

TEST_F(UIViewLayout, MutatorsOffTheMainThreadAreReportedAndDropped) {
    auto w = makeWindow(CGRectMake(0, 0, 100, 100));
    auto v = makeView(CGRectMake(0, 0, 10, 10));
    auto other = makeView(CGRectMake(0, 0, 10, 10));
    v->layoutIfNeeded();
    struct Case {
        const char* op;
        std::function<void()> call;
        std::function<bool()> unchanged;
    } cases[] = {
        {"UIView.setFrame", [&] { v->setFrame(CGRectMake(5, 5, 5, 5)); },
         [&] { return v->frame() == CGRectMake(0, 0, 10, 10); }},
        {"UIView.setHidden", [&] { v->setHidden(true); }, [&] { return !v->isHidden(); }},
        {"UIView.addSubview", [&] { v->addSubview(other); },
         [&] { return other->superview() == nullptr; }},
        {"UIView.setNeedsLayout", [&] { v->setNeedsLayout(); }, [&] { return !v->needsLayout(); }},
        {"CALayer.setOpacity", [&] { v->layer()->setOpacity(0.2f); },
         [&] { return v->layer()->opacity() == 1.0f; }},
        {"UIWindow.makeKeyAndVisible", [&] { w->makeKeyAndVisible(); },
         [&] { return w->isHidden(); }},
        {"UIApplication.setApplicationIconBadgeNumber",
         [&] { UIApplication::sharedApplication()->setApplicationIconBadgeNumber(3); },
         [&] { return UIApplication::sharedApplication()->applicationIconBadgeNumber() == 0; }},
    };
    for (const auto& c : cases) {
        offMain(c.call);
        EXPECT_TRUE(c.unchanged()) << c.op;
        const auto failures = takeFailures();
        ASSERT_FALSE(failures.empty()) << c.op;
        EXPECT_NE(failures[0].find(c.op), std::string::npos) << failures[0];
    }
}

}  // namespace
