#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/LoopSource.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Testing/Harness.h"

namespace {

using platform::detail::LoopSource;
using platform::detail::MainLoop;
using Steady = std::chrono::steady_clock;

// Watches the read end of a pipe; dispatch reads what the wait saw arrive.
class PipeSource : public LoopSource {
  public:
    PipeSource() { EXPECT_EQ(::pipe(fds_), 0); }
    ~PipeSource() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int writeEnd() const { return fds_[1]; }

    int prepare(std::vector<pollfd>& fds) override {
        fds.push_back(pollfd{fds_[0], POLLIN, 0});
        return timeoutMs;
    }
    void check(std::span<const pollfd> fds) override {
        ++checks;
        ASSERT_EQ(fds.size(), 1u) << "a source sees only its own descriptors";
        readable = (fds[0].revents & POLLIN) != 0;
    }
    void dispatch() override {
        ++dispatches;
        if (!readable) return;
        char c;
        if (::read(fds_[0], &c, 1) == 1) received.push_back(c);
        readable = false;
    }

    int timeoutMs = -1;
    int checks = 0;
    int dispatches = 0;
    bool readable = false;
    std::string received;

  private:
    int fds_[2] = {-1, -1};
};

class LoopSourceTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::shared_ptr<PipeSource> source = std::make_shared<PipeSource>();
    void SetUp() override { MainLoop::instance().addSource("test", source); }
    void TearDown() override { MainLoop::instance().removeSource("test"); }
};

// A byte written by another thread ends the wait (a condition-variable wait
// would sleep to the deadline), and the next turn dispatches it.
TEST_F(LoopSourceTest, DescriptorReadinessEndsTheWaitAndDispatchesInTheTurn) {
    const auto deadline = Steady::now() + std::chrono::seconds(30);
    std::thread writer([fd = source->writeEnd()] { ASSERT_EQ(::write(fd, "x", 1), 1); });
    // Loop until the byte has been seen: the wait may end first for the
    // writer thread's own start-up, never for the deadline.
    while (source->received.empty() && Steady::now() < deadline) {
        MainLoop::instance().waitForWork(deadline);
        MainLoop::instance().runTurn();
    }
    writer.join();
    EXPECT_LT(Steady::now(), deadline);
    EXPECT_EQ(source->received, "x");
    EXPECT_GE(source->checks, 1);
}

// While a source is installed the loop waits in poll(), so a post, a timer
// request or wake() from another thread must still end the wait.
TEST_F(LoopSourceTest, PostsFromOtherThreadsWakeAPollWait) {
    const struct {
        const char* what;
        void (*poke)(std::vector<std::string>*);
        std::vector<std::string> ran;
    } cases[] = {
        {"post",
         [](std::vector<std::string>* log) {
             dispatch_async(dispatch_get_main_queue(), [log] { log->push_back("ran"); });
         },
         {"ran"}},
        {"wake", [](std::vector<std::string>* log) { MainLoop::instance().wake(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        const auto deadline = Steady::now() + std::chrono::seconds(30);
        std::thread poker([&] { c.poke(&log); });
        poker.join();
        MainLoop::instance().waitForWork(deadline);
        EXPECT_LT(Steady::now(), deadline);
        MainLoop::instance().runTurn();
        EXPECT_EQ(log, c.ran);
    }
}

// A source that is ready at once (timeout 0) is checked without a wait, and
// every turn dispatches it, also a turn that came without a wait.
TEST_F(LoopSourceTest, SourceTimeoutBoundsTheWaitAndEveryTurnDispatches) {
    source->timeoutMs = 0;
    const auto deadline = Steady::now() + std::chrono::seconds(30);
    MainLoop::instance().waitForWork(deadline);
    EXPECT_LT(Steady::now(), deadline);
    EXPECT_EQ(source->checks, 1);
    MainLoop::instance().runTurn();
    MainLoop::instance().runTurn();
    EXPECT_EQ(source->dispatches, 2);
}

}  // namespace
