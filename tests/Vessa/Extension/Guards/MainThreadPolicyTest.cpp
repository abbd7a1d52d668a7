/*
 * Checks which text a view call made off the main thread produces, first by asking
 * offMainThreadText for a table of operation names and then with a real view. Off the main thread
 * the view's calls must be dropped, logged and recorded as failures; on it, the redraw request
 * must reach the layer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "Core/NSAssertionHandler.h"
#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIView.h"
#include "Vessa/Extension/Guards/GuardInstall.h"
#include "Vessa/Extension/Guards/GuardTestSupport.h"
#include "Vessa/Extension/Guards/MainThreadPolicy.h"

using guardtest::GuardTest;
using guardtest::Texts;

namespace {

void runInBackground(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        fn();
        done = true;
    });
    ASSERT_TRUE(platform::testing::waitFor([&] { return done.load(); }));
}

struct TextCase {
    const char* operation;
    const char* text;
};

// Mutators report themselves as "Class.operation"; only the view's redraw
// request carries the text, whoever names it.
TEST(OffMainThreadText, OnlyTheViewRedrawRequestHasAText) {
    // The whole name has to match, so an added X at either end gives the empty text, and so does
    // the same operation on CALayer. A null name is accepted as well.
    const TextCase cases[] = {
        {"UIView.setNeedsDisplay", vsa::kNotOnMainThreadText},
        {"setNeedsDisplay", vsa::kNotOnMainThreadText},
        {"UIView.setNeedsDisplayInRect", ""},
        {"UIView.setNeedsLayout", ""},
        {"UIView.addSubview", ""},
        {"CALayer.setNeedsDisplay", ""},
        {"UIView.setNeedsDisplayX", ""},
        {"XUIView.setNeedsDisplay", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // Compares characters and not pointers.
        EXPECT_STREQ(vsa::offMainThreadText(c.operation), c.text)
            << (c.operation ? c.operation : "(null)");
    }
}

class MainThreadPolicyTest : public GuardTest {
  protected:
    MainThreadPolicyTest() { vsa::installGuardHandlers(); }
};

TEST_F(MainThreadPolicyTest, RealViewRedrawOffMainWritesTheTextAndIsDropped) {
    auto view = alloc<UIView>();
    view->initWithFrame(CGRect{0, 0, 40, 40});
    // A new view may already have a redraw pending, which would hide whether the background calls
    // were dropped.
    view->layer()->displayIfNeeded();  // start clean: nothing pending
    ASSERT_FALSE(view->layer()->needsDisplay());

    runInBackground([&] {
        view->setNeedsDisplay();
        view->setNeedsDisplayInRect(CGRect{0, 0, 4, 4});
    });
    EXPECT_FALSE(view->layer()->needsDisplay());
    // Two calls give two entries in order: the redraw request with its text, the one with a
    // rectangle with an empty text.
    EXPECT_EQ(takeErrors(), (Texts{vsa::kNotOnMainThreadText, ""}));
    auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 2u);
    // The real view reports its class along with the operation.
    EXPECT_EQ(failures[0].function, "UIView.setNeedsDisplay");
    EXPECT_EQ(failures[0].description, vsa::kNotOnMainThreadText);
    EXPECT_EQ(failures[1].description, "");
    NSAssertionHandler::current().clearRecorded();

    view->setNeedsDisplay();
    EXPECT_TRUE(view->layer()->needsDisplay());
    EXPECT_EQ(takeErrors(), Texts{});
}

}  // namespace
