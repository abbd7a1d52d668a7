/*
 * Checks the harness that other tests stand on, by starting and ending it inside a test and
 * looking at the process before, during and after. A Harness installs a virtual clock, an empty
 * home folder and fixed network, zone, locale and assertion settings, and its destructor undoes
 * them. That is why the inner scopes matter: many checks are made just after the closing brace.
 * The tests also cover what happens at that point to recorded assertion failures, queued blocks
 * and a blocked thread.
 */
#include "Testing/Harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Darwin/Random.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace fs = std::filesystem;
using platform::testing::Harness;

namespace {

// Keeps an unset variable apart from one set to an empty value. The copy also stays valid when the
// environment changes later.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// ICU keeps its own default zone apart from TZ, so the tests check both. createDefault hands over
// a new object, which the unique_ptr frees.
std::string icuZoneId() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// Outside any harness the process keeps its own settings; a harness changes
// them for its lifetime and puts every one of them back.
TEST(HarnessTest, SetsUpATestWorldAndRestoresTheProcess) {
    // Saved by hand because this test changes the process's own defaults before the harness
    // starts, and has to undo that itself at the end.
    std::unique_ptr<icu::TimeZone> processZone(icu::TimeZone::createDefault());
    const icu::Locale processLocale = icu::Locale::getDefault();
    ::setenv("PHONECLIENT_HOME", "/outer/home", 1);
    ::setenv("PHONECLIENT_NETWORK", "offline", 1);
    ::setenv("TZ", "Europe/Paris", 1);
    // ICU takes ownership of the zone passed in. The outer settings differ from what the harness
    // installs, so a setting that was not restored would show.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("fr_FR"), status);
    NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::LogAndContinue);

    // Lives outside the scope so that the path can still be checked once the harness is gone.
    std::string home;
    {
        Harness h;
        home = h.home();
        EXPECT_TRUE(platform::isMainThread());
        ASSERT_NE(platform::virtualClock(), nullptr);
        EXPECT_EQ(platform::clock().wallSeconds(),
                  platform::VirtualClock::kDefaultStartWallSeconds);
        EXPECT_EQ(env("PHONECLIENT_HOME"), home);
        EXPECT_EQ(env("PHONECLIENT_NETWORK"), "online");
        ASSERT_TRUE(fs::is_directory(home));
        EXPECT_TRUE(fs::is_empty(home));
        // Leaves a file behind, so the later check covers removal of a folder that is not empty.
        // The temporary stream closes at the end of the statement.
        std::ofstream(fs::path(home) / "Documents.txt") << "written by the test";
        EXPECT_EQ(env("TZ"), "Asia/Shanghai");
        EXPECT_EQ(icuZoneId(), "Asia/Shanghai");
        EXPECT_STREQ(icu::Locale::getDefault().getName(), "zh_CN");
        EXPECT_EQ(NSAssertionHandler::current().mode(), NSAssertionHandler::Mode::Record);

        // Changes made during the test must be undone too: the checks after the scope expect Paris
        // and fr_FR, not the harness's values or these.
        platform::testing::setTimeZone("America/New_York");
        platform::testing::setLocale("en_US_POSIX");
        EXPECT_EQ(env("TZ"), "America/New_York");
        EXPECT_EQ(icuZoneId(), "America/New_York");
        EXPECT_STREQ(icu::Locale::getDefault().getName(), "en_US_POSIX");
    }
    EXPECT_FALSE(fs::exists(home));
    EXPECT_EQ(platform::virtualClock(), nullptr);
    EXPECT_EQ(env("PHONECLIENT_HOME"), "/outer/home");
    EXPECT_EQ(env("PHONECLIENT_NETWORK"), "offline");
    EXPECT_EQ(env("TZ"), "Europe/Paris");
    EXPECT_EQ(icuZoneId(), "Europe/Paris");
    EXPECT_STREQ(icu::Locale::getDefault().getName(), "fr_FR");
    EXPECT_EQ(NSAssertionHandler::current().mode(), NSAssertionHandler::Mode::LogAndContinue);

    ::unsetenv("PHONECLIENT_HOME");
    ::unsetenv("PHONECLIENT_NETWORK");
    ::unsetenv("TZ");
    // release() gives up the saved zone, since ICU now owns it. Without that it would be freed
    // twice.
    icu::TimeZone::adoptDefault(processZone.release());
    icu::Locale::setDefault(processLocale, status);
}

TEST(HarnessTest, EachHarnessGetsAFreshHomeAndClock) {
    std::string first;
    {
        Harness h;
        first = h.home();
        // Moves the first clock to 5 seconds, so the reading of 0 below can only come from a new
        // one.
        platform::testing::advance(5);
    }
    Harness h;
    EXPECT_NE(h.home(), first);
    EXPECT_EQ(platform::clock().monotonicNs(), 0);
}

// An assertion failure the test did not clear fails it when the harness
// ends; a cleared one does not.
TEST(HarnessTest, UnclearedAssertionFailuresFailTheTest) {
    testing::TestPartResultArray results;
    {
        // Catches failures raised on this thread and puts them in results. Both harnesses must end
        // inside its scope, because the failure is raised as a harness ends and would otherwise
        // fail this very test.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        {
            Harness h;
            NSAssertionHandler::current().handleFailure("f", "file.cpp", 7, "expected and cleared");
            NSAssertionHandler::current().clearRecorded();
        }
        {
            Harness h;
            NSAssertionHandler::current().handleFailure("g", "file.cpp", 9, "left behind");
        }
    }
    // One result from two harnesses: the cleared failure left no trace, and the other is reported
    // with its text.
    ASSERT_EQ(results.size(), 1);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("left behind"),
              std::string::npos);
}

// Work left pending by a test never runs in the next one.
TEST(HarnessTest, PendingWorkDoesNotCrossIntoTheNextTest) {
    // Shared with the blocks by copy, so the use count shows whether they still exist. It goes
    // back to 1 once both are destroyed.
    auto ran = std::make_shared<int>(0);
    {
        Harness h;
        dispatch_async(dispatch_get_main_queue(), [ran] { ++*ran; });
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(),
                       [ran] { ++*ran; });
    }
    Harness h;
    // Two seconds is past the one-second delay, so a delayed block that had survived would run
    // here.
    platform::testing::advance(2);
    EXPECT_EQ(*ran, 0);
    EXPECT_EQ(ran.use_count(), 1);  // the dropped blocks released their captures
}

TEST(HarnessTest, SeededRandomRepeatsAndStaysInRange) {
    Harness h;
    std::vector<uint32_t> first, second;
    platform::testing::seedRandom(42);
    for (int i = 0; i < 50; ++i) first.push_back(platform::arc4random_uniform(7));
    // Seeding again with the same number must restart the sequence. The bound of 7 allows 0 to 6.
    platform::testing::seedRandom(42);
    for (int i = 0; i < 50; ++i) second.push_back(platform::arc4random_uniform(7));
    EXPECT_EQ(first, second);
    for (auto v : first) EXPECT_LT(v, 7u);
    // A bound of 0 gives 0 and does not divide by zero. A bound of 1 leaves 0 as the one possible
    // value.
    EXPECT_EQ(platform::arc4random_uniform(0), 0u);
    EXPECT_EQ(platform::arc4random_uniform(1), 0u);
}

}  // namespace

namespace {
// A test that ends while a pool thread waits in dispatch_sync onto main
// (whose loop nobody runs any more) must still end, and the block never runs.
TEST(HarnessTest, TeardownReleasesAThreadBlockedInDispatchSyncOntoMain) {
    // Atomic because a pool thread writes them. They are declared outside the scope because the
    // blocks hold references to them while the harness is ending.
    std::atomic<int> released{0};
    std::atomic<bool> ran{false};
    {
        Harness h;
        dispatch_async(dispatch_get_global_queue(0, 0), [&] {
            dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; });
            ++released;
        });
        // Hand-off: wait until the sync block sits in the main queue.
        while (!platform::detail::MainLoop::instance().hasReadyWork()) std::this_thread::yield();
    }
    // Checked with no wait of its own, so the end of the harness must both wake the pool thread
    // and let it finish. dispatch_sync returns there although its block was dropped.
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(ran);
}
}  // namespace
