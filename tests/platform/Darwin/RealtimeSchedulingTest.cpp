#include "Darwin/RealtimeScheduling.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <thread>

#include "Core/Runtime.h"

namespace {

struct Outcome {
    platform::ThreadPriority reported = platform::ThreadPriority::Normal;
    int policy = -1;
    int priority = -1;
    bool ranOn = false;  // the thread went on with its work after the request
};

// Makes the request on a thread of its own, as an audio engine does at the
// start of its loop, and reads back what the thread really runs under.
Outcome requestOnFreshThread(int refuseWith) {
    Outcome out;
    std::thread t([&] {
        if (refuseWith) platform::testing::refuseNextRealtimeRequest(refuseWith);
        out.reported = platform::requestRealtimePriority();
        sched_param param{};
        pthread_getschedparam(pthread_self(), &out.policy, &param);
        out.priority = param.sched_priority;
        out.ranOn = true;
    });
    t.join();
    return out;
}

TEST(RealtimeSchedulingTest, ARefusalLeavesTheThreadRunningAtNormalPriority) {
    platform::RuntimeScope scope;
    struct Case {
        const char* name;
        int refuseWith;
    };
    const Case cases[] = {{"not privileged", EPERM}, {"policy not supported", EINVAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = requestOnFreshThread(c.refuseWith);
        EXPECT_TRUE(out.ranOn);
        EXPECT_EQ(out.reported, platform::ThreadPriority::Normal);
        EXPECT_EQ(out.policy, SCHED_OTHER);
    }
}

// Whatever this machine allows, the answer matches the thread's real policy,
// and a refusal is consumed by one request only.
TEST(RealtimeSchedulingTest, TheAnswerMatchesWhatTheSystemGranted) {
    platform::RuntimeScope scope;
    platform::testing::refuseNextRealtimeRequest(EPERM);
    EXPECT_EQ(platform::requestRealtimePriority(pthread_self()), platform::ThreadPriority::Normal);

    const Outcome out = requestOnFreshThread(0);
    EXPECT_TRUE(out.ranOn);
    if (out.reported == platform::ThreadPriority::RealTime) {
        EXPECT_EQ(out.policy, SCHED_FIFO);
        EXPECT_EQ(out.priority, sched_get_priority_max(SCHED_FIFO));
    } else {
        EXPECT_EQ(out.policy, SCHED_OTHER);
    }
}

}  // namespace
