// The window's frame clock: frames come at their rate on the real clock, and
// a window that draws slower than that rate (a loaded machine) never keeps
// code that turns the loop "until nothing is left" turning forever.
#include "Display/FramePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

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

}  // namespace
