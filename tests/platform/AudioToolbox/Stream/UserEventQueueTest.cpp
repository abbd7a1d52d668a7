// The user-event queue: triggers coalesce per ident with the last data
// word, and whatever is ready comes out in ascending ident order however
// it was triggered.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Darwin/UserEventQueue.h"

namespace {

using platform::UserEventQueue;
using Events = std::vector<UserEventQueue::Event>;

TEST(UserEventQueue, ReadyIdentsComeOutAscendingAndCoalesced) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, intptr_t>> triggers;
        Events expected;
    };
    // Together the rows fix the accepted idents at 0 to 10 inclusive: the edges row gets both ends
    // back, while 11 and -1 leave no event and do not disturb the 4 triggered after them. In the
    // repeat row ident 2 gets 1 and then 4, and only {2, 4} comes out.
    const Case cases[] = {
        {"reverse order", {{7, 70}, {3, 30}, {0, 1}}, {{0, 1}, {3, 30}, {7, 70}}},
        {"repeat keeps last data", {{2, 1}, {5, 9}, {2, 4}}, {{2, 4}, {5, 9}}},
        {"edges", {{10, 100}, {0, 0}}, {{0, 0}, {10, 100}}},
        {"out of range refused", {{11, 1}, {-1, 1}, {4, 44}}, {{4, 44}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        UserEventQueue q;
        for (auto [ident, data] : c.triggers) q.trigger(ident, data);
        EXPECT_EQ(q.poll(), c.expected) << c.name;
        EXPECT_TRUE(q.poll().empty()) << c.name << ": taken events stay taken";
    }
}

TEST(UserEventQueue, WaitWakesOnATriggerFromAnotherThread) {
    UserEventQueue q;
    std::thread producer([&] { q.trigger(6, 60); });
    // The trigger may land before or after this call starts waiting, and both orders must give the
    // event. There is no time limit, so a lost wake-up would hang the test.
    const Events got = q.wait();
    producer.join();
    EXPECT_EQ(got, (Events{{6, 60}}));
}

TEST(UserEventQueue, WaitWithTimeoutReturnsEmptyWhenIdle) {
    UserEventQueue q;
    EXPECT_TRUE(q.wait(std::chrono::milliseconds(0)).empty());
    q.trigger(3, 33);
    EXPECT_EQ(q.wait(std::chrono::milliseconds(0)), (Events{{3, 33}}));
}

}  // namespace
