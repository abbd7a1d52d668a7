#include "Core/Runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace runtime_test {

using platform::Runtime;
using platform::RuntimeScope;

// What the slots below saw, in order; kept outside every runtime.
std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

template <char Name>
struct Marked {
    Marked() { journal().push_back(std::string("make ") + Name); }
    ~Marked() { journal().push_back(std::string("destroy ") + Name); }
};

// Built from inside another slot's constructor: it is complete first, so it
// must also be the one that outlives the other.
struct Inner : Marked<'i'> {};
struct Outer {
    Inner& inner = Runtime::current().slot<Inner>();
    Marked<'o'> mark;
};

// A worker: its work stops before any slot of the runtime is destroyed.
struct Worker : Marked<'w'> {
    void stopWork() {
        if (!stopped) journal().push_back("stop w");
        stopped = true;
    }
    bool stopped = false;
};

// Uses another slot while it is destroyed, as a destructor that logs does:
// that slot is built then and still ends with the runtime.
struct Late : Marked<'l'> {
    ~Late() { Runtime::current().slot<Marked<'r'>>(); }
};

struct Counter {
    Counter() { ++built; }
    static inline std::atomic<int> built{0};
    int value = 0;
};

class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
};

TEST_F(RuntimeTest, ASlotIsBuiltOnFirstUseOnceAndSharedAcrossThreads) {
    RuntimeScope scope;
    Counter::built = 0;
    EXPECT_EQ(Counter::built, 0) << "nothing is built before it is used";

    std::vector<Counter*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &Runtime::current().slot<Counter>(); });
    for (auto& t : threads) t.join();

    EXPECT_EQ(Counter::built, 1);
    for (Counter* p : seen) EXPECT_EQ(p, &Runtime::current().slot<Counter>());
}

TEST_F(RuntimeTest, SlotsEndNewestFirstAfterEveryWorkerStopped) {
    {
        RuntimeScope scope;
        auto& r = Runtime::current();
        r.slot<Marked<'a'>>();
        r.slot<Worker>();
        r.slot<Outer>();
        r.slot<Marked<'b'>>();
        journal().push_back("--");
    }
    EXPECT_EQ(journal(), (std::vector<std::string>{"make a", "make w", "make i", "make o", "make b",
                                                   "--", "stop w", "destroy b", "destroy o",
                                                   "destroy i", "destroy w", "destroy a"}));
}

TEST_F(RuntimeTest, StateTouchedDuringTeardownEndsWithTheRuntime) {
    {
        RuntimeScope scope;
        Runtime::current().slot<Late>();
    }
    EXPECT_EQ(journal(), (std::vector<std::string>{"make l", "make r", "destroy l", "destroy r"}));
}

TEST_F(RuntimeTest, AScopeShadowsTheRuntimeBeforeItAndPutsItBack) {
    Runtime& outside = Runtime::current();
    outside.slot<Counter>().value = 7;
    {
        RuntimeScope scope;
        EXPECT_EQ(&Runtime::current(), &scope.runtime());
        EXPECT_EQ(Runtime::current().slot<Counter>().value, 0) << "fresh state in the scope";
        Runtime::current().slot<Counter>().value = 3;
        {
            RuntimeScope inner;
            EXPECT_EQ(Runtime::current().slot<Counter>().value, 0);
        }
        EXPECT_EQ(Runtime::current().slot<Counter>().value, 3);
    }
    EXPECT_EQ(&Runtime::current(), &outside);
    EXPECT_EQ(Runtime::current().slot<Counter>().value, 7) << "the scope's state did not leak";
    outside.clear();
    EXPECT_EQ(Runtime::current().slot<Counter>().value, 0) << "clearing starts it over";
}

TEST_F(RuntimeTest, WithNoScopeStateStillWorksAndLastsForTheProcess) {
    // Whatever ran before, no scope is installed between these tests.
    Runtime& first = Runtime::current();
    first.slot<Marked<'p'>>();
    EXPECT_EQ(&Runtime::current(), &first);
    EXPECT_EQ(&Runtime::current().slot<Marked<'p'>>(), &first.slot<Marked<'p'>>());
    EXPECT_EQ(journal(), (std::vector<std::string>{"make p"}));
}

}  // namespace runtime_test
