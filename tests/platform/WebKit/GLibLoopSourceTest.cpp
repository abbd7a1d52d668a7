/*
 * Checks that GLib's timers and descriptor watches are served by the program's own main loop once
 * a GLibLoopSource is registered with it. Each test attaches something to GLib, lets waitFor run
 * until the callback has left its mark, and then looks at the result. The fixture counts loop
 * turns through a commit hook, which shows whether the loop slept or spun.
 */
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "Foundation/RunLoop/MainLoop.h"
#include "Testing/Harness.h"
#include "WebKit/Wpe/GLibLoopSource.h"

namespace {

using platform::detail::MainLoop;

class GLibLoopSourceTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    int turns = 0;
    void SetUp() override {
        MainLoop::instance().addSource("glib-test",
                                       std::make_shared<platform::webkit::GLibLoopSource>());
        // The hook captures the fixture, so TearDown has to remove it before the fixture goes
        // away.
        MainLoop::instance().setCommitHook("glib-test", [this] { ++turns; });
    }
    void TearDown() override {
        MainLoop::instance().removeCommitHook("glib-test");
        MainLoop::instance().removeSource("glib-test");
    }
};

// A GLib timer fires on the main thread from the main loop's own wait: the
// loop sleeps in poll() with GLib's timeout instead of spinning.
TEST_F(GLibLoopSourceTest, GLibTimersFireFromTheLoopsWaitWithoutSpinning) {
    struct Fired {
        bool done = false;
        std::thread::id thread;
    } fired;
    g_timeout_add(
        200,
        [](gpointer data) {
            auto* f = static_cast<Fired*>(data);
            f->done = true;
            // Recorded in the callback itself, to be compared with the test's own thread
            // afterwards.
            f->thread = std::this_thread::get_id();
            return gboolean(G_SOURCE_REMOVE);
        },
        &fired);
    ASSERT_TRUE(platform::testing::waitFor([&] { return fired.done; }, 10));
    EXPECT_EQ(fired.thread, std::this_thread::get_id());
    // Spinning would take thousands of turns in 200 ms; a wait takes a few.
    EXPECT_LT(turns, 50);
}

TEST_F(GLibLoopSourceTest, DescriptorsGLibWatchesWakeTheLoop) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    // The callback returns G_SOURCE_CONTINUE, so the watch stays attached after the first byte and
    // its id is needed to remove it.
    const guint watch = g_unix_fd_add(
        fds[0], G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) {
            char c;
            if (::read(fd, &c, 1) == 1) static_cast<std::string*>(data)->push_back(c);
            return gboolean(G_SOURCE_CONTINUE);
        },
        &got);
    // The byte comes from another thread, so it can arrive while the loop is already asleep in its
    // wait.
    std::thread writer([fd = fds[1]] { ASSERT_EQ(::write(fd, "z", 1), 1); });
    EXPECT_TRUE(platform::testing::waitFor([&] { return got == "z"; }, 10));
    writer.join();
    // Removed before the descriptors close, so that GLib does not go on polling a closed one, and
    // before `got`, which the callback writes to, leaves scope.
    g_source_remove(watch);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
