/*
 * Installs the guard handlers and checks that the base library then sends its refusals to the
 * error log. It covers view calls made off the main thread, user defaults, the cache and
 * observers. The first test installs through the load hooks; the later ones use a fixture that
 * installs the handlers directly in its constructor. Calls off the main thread leave two traces, a
 * logged text and a recorded assertion failure, and the tests read both.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Core/GuardReport.h"
#include "Core/LoadHooks.h"
#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSUserDefaults.h"
#include "Vessa/Extension/Guards/GuardInstall.h"
#include "Vessa/Extension/Guards/GuardTestSupport.h"
#include "Vessa/Extension/Guards/MainThreadPolicy.h"
#include "Vessa/Extension/Guards/ObjectGuards.h"

namespace g = vsa::guarded;
using guardtest::GuardTest;
using guardtest::Texts;

namespace {

// A view stand-in: its mutators keep to the main-thread rule.
class FakeView : public NSObject {
    PF_CLASS(FakeView, NSObject)
  public:
    // Atomic, because the background queue and the test's own thread both reach these members.
    std::atomic<bool> needsDisplay{false};
    std::atomic<int> subviews{0};

    void setNeedsDisplay() {
        // True when the caller is off the main thread, so the method returns before changing
        // anything. The text passed here comes back as the function name of the recorded failure.
        if (PF_REQUIRE_MAIN("setNeedsDisplay")) return;
        needsDisplay = true;
    }
    void addSubview() {
        if (PF_REQUIRE_MAIN("addSubview:")) return;
        ++subviews;
    }
};

// Runs `fn` on a background queue and waits for it.
void runInBackground(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        fn();
        // Set after fn has returned, so once the wait below sees it, all that fn did is visible to
        // the waiting thread.
        done = true;
    });
    ASSERT_TRUE(platform::testing::waitFor([&] { return done.load(); }));
}

using GuardInstallTest = GuardTest;

// The order matters: the first report has to happen before the handlers exist, and the hooks have
// to run before the second one.
TEST_F(GuardInstallTest, InstallingTwiceLeavesTheBaseLibraryHandlersOnce) {
    platform::reportGuardViolation("before");  // the platform's default: stderr only
    EXPECT_EQ(takeErrors(), Texts{});

    vsa::installGuards();
    vsa::installGuards();
    platform::testing::resetLoadHooksForTest();  // earlier tests may have run it
    platform::runLoadHooks();

    // One report must give exactly one entry; a handler registered twice by the two installs would
    // show up as a second copy.
    platform::reportGuardViolation("Invalid args removeObjectForKey:[(null)]");
    EXPECT_EQ(takeErrors(), Texts{"Invalid args removeObjectForKey:[(null)]"});

    auto view = alloc<FakeView>();
    runInBackground([&] { view->setNeedsDisplay(); });
    EXPECT_FALSE(view->needsDisplay);
    EXPECT_EQ(takeErrors(), Texts{vsa::kNotOnMainThreadText});
    auto failures = NSAssertionHandler::current().recordedFailures();
    // Stops the test if the count is wrong, since the next lines index into the list.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].function, "setNeedsDisplay");
    EXPECT_EQ(failures[0].description, vsa::kNotOnMainThreadText);
    NSAssertionHandler::current().clearRecorded();
}

// The base fixture's members, the harness and the log capture, are built before this constructor
// body runs, so both exist by the time the handlers go in.
class InstalledGuardTest : public GuardTest {
  protected:
    InstalledGuardTest() { vsa::installGuardHandlers(); }
};

// Makes the same two calls off and then on the main thread; the first pair must change nothing and
// the second must take effect.
TEST_F(InstalledGuardTest, OffMainViewCallsAreDroppedLoggedAndAsserted) {
    auto view = alloc<FakeView>();
    runInBackground([&] {
        view->setNeedsDisplay();
        view->addSubview();
    });
    EXPECT_FALSE(view->needsDisplay);
    EXPECT_EQ(view->subviews, 0);
    // Only the redraw request has a text; the other mutators write and
    // assert with the empty text.
    EXPECT_EQ(takeErrors(), (Texts{vsa::kNotOnMainThreadText, ""}));
    auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].function, "setNeedsDisplay");
    EXPECT_EQ(failures[0].description, vsa::kNotOnMainThreadText);
    EXPECT_EQ(failures[1].function, "addSubview:");
    EXPECT_EQ(failures[1].description, "");
    NSAssertionHandler::current().clearRecorded();

    // On the main thread the same calls run at once, silently.
    view->setNeedsDisplay();
    view->addSubview();
    EXPECT_TRUE(view->needsDisplay);
    EXPECT_EQ(view->subviews, 1);
    EXPECT_EQ(takeErrors(), Texts{});
    // The list was cleared above, so an empty one here shows that the calls on the main thread
    // recorded no failure.
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
}

TEST_F(InstalledGuardTest, UserDefaultsRefuseAnAbsentKey) {
    auto d = alloc<NSUserDefaults>(harness_.home() + "/prefs.json");
    d->setObject("v", std::string("k"));
    d->setInteger(42, "n");
    const char* none = nullptr;

    // Reads with an absent key give the empty answer of their type: null, 0 and false.
    EXPECT_TRUE(d->objectForKey(none).is_null());
    EXPECT_EQ(d->integerForKey(none), 0);
    EXPECT_FALSE(d->boolForKey(none));
    d->setObject("other", none);
    EXPECT_EQ(takeErrors(), Texts{});  // these four write nothing

    // Removal is the one call with an absent key that logs, in contrast to the three reads and the
    // write above.
    d->removeObjectForKey(none);
    EXPECT_EQ(takeErrors(), Texts{"Invalid args removeObjectForKey:[(null)]"});

    // A second object on the same path finds both stored values, so the refused calls neither
    // removed nor replaced them.
    auto reread = alloc<NSUserDefaults>(harness_.home() + "/prefs.json");
    EXPECT_EQ(reread->objectForKey("k"), "v");
    EXPECT_EQ(reread->integerForKey("n"), 42);

    // An absent value with a present key goes on and removes it.
    d->setObject(nullptr, "k");
    EXPECT_TRUE(d->objectForKey("k").is_null());
    EXPECT_EQ(d->integerForKey("n"), 42);
    EXPECT_EQ(takeErrors(), Texts{});
}

// An absent value is refused and the old one stays, whereas in the user defaults an absent value
// removes the key.
TEST_F(InstalledGuardTest, CacheStoresNothingAbsentAndKeepsWhatWasThere) {
    NSCache<std::string, std::shared_ptr<int>> cache;
    cache.setObject(std::make_shared<int>(1), "k");
    cache.setObject(nullptr, "k");
    cache.setObject(nullptr, "k", 5);
    ASSERT_TRUE(cache.objectForKey("k"));
    // The first star reaches the stored shared pointer and the second its number.
    EXPECT_EQ(**cache.objectForKey("k"), 1);
    EXPECT_EQ(cache.count(), 1u);

    // Uses a pointer as the key type, so that the key itself can be absent.
    NSCache<std::shared_ptr<std::string>, int> byPointer;
    byPointer.setObject(3, nullptr);
    EXPECT_EQ(byPointer.count(), 0u);
    // The cost is printed just for the call that passed one.
    EXPECT_EQ(takeErrors(), (Texts{"Invalid args setObject:[(null)] forKey:[k]",
                                   "Invalid args setObject:[(null)] forKey:[k] cost:[5]",
                                   "Invalid args setObject:[3] forKey:[(null)]"}));
}

class Observed : public NSObject {
    PF_CLASS(Observed, NSObject)
  public:
    std::string description() const override { return "<Observed>"; }
};

// Each row spoils one argument: no observer, an empty key path, a null key path. Adding must give
// an inactive token, and removing with the same arguments must be refused as well.
TEST_F(InstalledGuardTest, ObservationWithBadArgumentsRegistersNothing) {
    auto object = alloc<Observed>();
    auto observer = alloc<NSObject>();
    auto handler = [](NSObject&, const std::string&, const KVOChange&) {};
    struct Case {
        Weak<NSObject> observer;
        const char* keyPath;
    };
    const Case bad[] = {{Weak<NSObject>(), "name"}, {observer, ""}, {observer, nullptr}};
    for (const auto& c : bad) {
        auto token = g::addObserver(*object, c.observer, c.keyPath, KVOOptions::New, handler);
        EXPECT_FALSE(token.isActive());
        g::removeObserver(*object, c.observer, c.keyPath);
        // The leading spaces, two for adding and one for removing, belong to the compared texts.
        // The object appears by its description.
        EXPECT_EQ(takeErrors(), (Texts{"  nos_addObserver invalid args: <Observed>",
                                       " nos_removeObserver invalid args: <Observed>"}));
    }
    auto token = g::addObserver(*object, observer, "name", KVOOptions::New, handler);
    EXPECT_TRUE(token.isActive());
    g::removeObserver(*object, observer, "name");
    g::removeObserver(*object, observer, "name");  // twice: harmless
    EXPECT_EQ(takeErrors(), Texts{});
}

}  // namespace
