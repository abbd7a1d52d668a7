// The window's frame clock: frames come at their rate on the real clock, and
// a window that draws slower than that rate (a loaded machine) never keeps
// code that turns the loop "until nothing is left" turning forever.
#include "Display/FramePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "Automation/ClockPump.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Testing/Harness.h"

namespace {

using platform::display::FramePump;

class FramePumpTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(FramePumpTest, FramesComeAtTheirRateAndStopWithThePump) {
    int frames = 0;
    auto pump = std::make_unique<FramePump>(50, [&] { ++frames; });
    EXPECT_FALSE(automation::runFor(0.5, nullptr));
    // 25 frames in half a second; a loaded machine may give fewer, never more.
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 26);
    EXPECT_EQ(pump->ticks(), uint64_t(frames));

    pump.reset();
    const int before = frames;
    EXPECT_FALSE(automation::runFor(0.1, nullptr));
    EXPECT_EQ(frames, before);
}

TEST_F(FramePumpTest, AFrameSlowerThanTheRateIsNotWorkThatKeepsTheLoopTurning) {
    // Each frame takes twice its period.
    FramePump pump(100, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    auto& loop = platform::detail::MainLoop::instance();
    int turns = 0;
    while (loop.runTurn() && turns < 100) ++turns;
    EXPECT_EQ(turns, 0) << "a frame counted as work";
    EXPECT_GE(pump.ticks(), 1u);

    // A wait with a condition sees it and its deadline while frames run.
    loop.post([] {});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(automation::runFor(5, [&] { return pump.ticks() >= 5; }));
    EXPECT_FALSE(automation::runFor(0.2, [] { return false; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(FramePumpTest, AFrameMayDropItsOwnPump) {
    std::unique_ptr<FramePump> pump;
    int frames = 0;
    pump = std::make_unique<FramePump>(100, [&] {
        ++frames;
        pump.reset();  // a close handler dropping the window
    });
    EXPECT_FALSE(automation::runFor(0.2, nullptr));
    EXPECT_EQ(frames, 1);
}

// Frames that do nothing for a while slow the pump to its idle rate; input
// on the watched descriptor brings a frame at once, and a frame that does
// something brings the full rate back.
TEST_F(FramePumpTest, AnIdlePumpSlowsDownAndWakesForInputAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    int frames = 0;
    bool active = false;
    // Idle after 0.1 s of frames that did nothing; one idle frame every 5 s.
    FramePump pump(
        100,
        [&] {
            ++frames;
            if (frames == 1) return false;
            char c;
            // Input counts as activity, as the window's events do.
            if (active || ::read(fds[0], &c, 1) == 1) return true;
            return false;
        },
        FramePump::Idle{0.2, 0.1});
    pump.watch(fds[0]);
    ASSERT_TRUE(automation::runFor(5, [&] { return pump.idle(); }));
    int before = frames;
    EXPECT_FALSE(automation::runFor(0.5, nullptr));
    EXPECT_LE(frames - before, 1) << "an idle pump keeps its full rate";

    // Input ends the idle wait long before the next idle frame is due.
    before = frames;
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(automation::runFor(3, [&] { return frames > before; }));
    EXPECT_FALSE(pump.idle());

    // Frames that do something keep the full rate.
    active = true;
    before = frames;
    EXPECT_TRUE(automation::runFor(3, [&] { return frames >= before + 10; }));
    EXPECT_FALSE(pump.idle());
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
