/*
 * Exercises an executor that starts a list of tasks, collects one result for each and then calls a
 * single completion on its own queue. Each task receives its index and a done closure and returns
 * a handle that can be cancelled; the closure later brings the result back under that index. The
 * fixture keeps the closures so that a test can finish tasks late, out of order, twice or after
 * the executor is gone. Completions arrive on another queue, so the tests run the loop until idle
 * before they count them.
 */
#include "Vessa/MultiTasks/VSATasksExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Result/VSACast.h"

namespace {

using platform::testing::runUntilIdle;

// Counts cancel calls, so a test can tell a handle that was reached from one the executor had
// already let go.
class Handle : public VSASupportCancel {
  public:
    void cancel() override { ++cancels; }
    std::atomic<int> cancels{0};
};

// Tasks that hand their done closures to the test, which finishes them in
// any order.
struct Fixture {
    Ref<VSATasksExecutor> executor = alloc<VSATasksExecutor>();
    std::vector<VSATasksExecutor::Done> dones;
    std::vector<std::shared_ptr<Handle>> handles;
    // Guards completions and completionQueue, which are written on the executor's queue and read
    // from the test thread.
    std::mutex mutex;
    std::vector<Ref<VSAResult>> completions;
    std::string completionQueue;

    void addTasks(int n) {
        for (int i = 0; i < n; ++i) {
            auto h = std::make_shared<Handle>();
            handles.push_back(h);
            // Stores the closure instead of calling it, so the task stays unfinished until the
            // test decides. Tasks are started in order inside run, which is why dones[i] belongs
            // to task i.
            executor->addTask([this, h](uint64_t, VSATasksExecutor::Done done) {
                dones.push_back(std::move(done));
                return h;
            });
        }
    }
    void run() {
        executor->run([this](Ref<VSAResult> r) {
            std::lock_guard lock(mutex);
            // The label is read inside the completion because it names the queue running at that
            // moment.
            completionQueue = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            completions.push_back(std::move(r));
        });
    }
    size_t completionCount() {
        std::lock_guard lock(mutex);
        return completions.size();
    }
};

class VSATasksExecutorTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    kits::testing::LogCapture logs;
};

TEST_F(VSATasksExecutorTest, NewExecutorHasAPoolQueueAndAnUpperCaseUuidName) {
    auto e = alloc<VSATasksExecutor>();
    EXPECT_STREQ(dispatch_queue_get_label(e->queue()), "file.read");
    // A UUID in text form has 32 hexadecimal digits and 4 dashes, 36 characters in groups of 8, 4,
    // 4, 4 and 12; that puts the dashes at 8, 13, 18 and 23.
    const std::string& n = e->name();
    ASSERT_EQ(n.size(), 36u);
    for (size_t i = 0; i < n.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(n[i], '-');
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(n[i])) &&
                        !std::islower(static_cast<unsigned char>(n[i])))
                << n;
    }
}

TEST_F(VSATasksExecutorTest, ResultsComeInTaskOrderWhateverTheFinishingOrder) {
    Fixture f;
    f.addTasks(3);
    f.run();
    ASSERT_EQ(f.dones.size(), 3u);
    EXPECT_EQ(f.executor->taskIDs().size(), 3u);

    // Finish 2, 0, 1 from three different threads; errors take their slot.
    std::thread t2([&] { f.dones[2](2, VSAResult::resultWithValue(std::any(std::string("c")))); });
    // Joining here makes the order certain: the result of task 2 is stored before the slots are
    // inspected and before the next thread starts.
    t2.join();
    // A finished task's handle is dropped for a placeholder.
    EXPECT_TRUE(std::dynamic_pointer_cast<VSACancelableask>(f.executor->taskIDs()[2]));
    EXPECT_NE(f.executor->taskIDs()[0], nullptr);
    std::thread t0([&] { f.dones[0](0, VSAResult::resultWithError(NSError::make("D", 7))); });
    t0.join();
    // Two of three results are in, so the run must still be waiting.
    EXPECT_EQ(f.completionCount(), 0u);
    f.dones[1](1, VSAResult::resultWithValue(std::any(JsonValue{{"k", 1}})));
    runUntilIdle();

    ASSERT_EQ(f.completionCount(), 1u);
    auto& result = f.completions[0];
    // One failed task does not fail the run. Its error sits in the list at the task's own index,
    // and the combined result has no error.
    EXPECT_FALSE(result->error());
    auto* list = vsa_cast<std::vector<std::any>>(result->value());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    ASSERT_TRUE(vsa_has<NSError>((*list)[0]));
    EXPECT_EQ(vsa_cast<NSError>((*list)[0])->code, 7);
    EXPECT_EQ(*vsa_cast<JsonValue>((*list)[1]), (JsonValue{{"k", 1}}));
    EXPECT_EQ(*vsa_cast<std::string>((*list)[2]), "c");
    // The completion runs on the executor's queue, not on the thread that delivered the last
    // result.
    EXPECT_EQ(f.completionQueue, "file.read");
    EXPECT_EQ(f.completionQueue, dispatch_queue_get_label(f.executor->queue()));
    // Idle again, with empty lists; the finish is logged with the name.
    EXPECT_EQ(f.executor->taskCount(), 0u);
    EXPECT_TRUE(f.executor->taskIDs().empty());
    auto infos = logs.texts(kits::LogFlag::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), f.executor->name() + " alltask finished"),
              infos.end());
}

// With an empty list there is no last task to trigger the completion, so a caller that waits for
// it would wait forever.
TEST_F(VSATasksExecutorTest, RunWithoutTasksNeverCompletes) {
    Fixture f;
    f.run();
    runUntilIdle();
    EXPECT_EQ(f.completionCount(), 0u);
}

TEST_F(VSATasksExecutorTest, CancelReachesHandlesStillHeldAndNoCompletionFollows) {
    Fixture f;
    f.addTasks(3);
    f.run();
    // Task 1 finishes first, so its real handle has been swapped out by the time cancel goes
    // through the slots.
    f.dones[1](1, VSAResult::resultWithValue(std::any(std::string("done"))));
    f.executor->cancel();
    EXPECT_EQ(f.handles[0]->cancels, 1);
    EXPECT_EQ(f.handles[1]->cancels, 0);  // finished: its slot holds a placeholder
    EXPECT_EQ(f.handles[2]->cancels, 1);
    EXPECT_EQ(f.executor->taskCount(), 0u);
    EXPECT_TRUE(f.executor->taskIDs().empty());
    // Tasks that still report afterwards change nothing.
    f.dones[0](0, VSAResult::resultWithValue(std::any(std::string("late"))));
    f.dones[2](2, VSAResult::resultWithValue(std::any(std::string("late"))));
    runUntilIdle();
    EXPECT_EQ(f.completionCount(), 0u);
}

TEST_F(VSATasksExecutorTest, MisbehavingTasksCannotCompleteARunTwiceOrEarly) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> act;
        size_t completions;
    };
    auto value = [] { return VSAResult::resultWithValue(std::any(std::string("v"))); };
    // Each row starts from two running tasks and gives the number of completions expected
    // afterwards.
    const std::vector<Case> cases = {
        {"done twice for one task",
         [&](Fixture& f) {
             f.dones[0](0, value());
             // The repeat must not be counted in place of task 1, which has not reported;
             // otherwise the run would complete one result short.
             f.dones[0](0, value());
         },
         0},
        {"unknown index",
         [&](Fixture& f) {
             // Only indexes 0 and 1 exist, so a report for 5 must neither be stored nor counted
             // towards the two that are needed.
             f.dones[0](5, value());
             f.dones[0](0, value());
         },
         0},
        {"all done, then once more",
         [&](Fixture& f) {
             f.dones[0](0, value());
             f.dones[1](1, value());
             f.dones[1](1, value());
         },
         1},
        {"executor gone",
         [&](Fixture& f) {
             // The closures outlive the executor here. Had they kept it alive, the two reports
             // below would complete the run; the expected 0 shows that they do not.
             f.executor.reset();
             f.dones[0](0, value());
             f.dones[1](1, value());
         },
         0},
        {"null result fills its slot",
         [&](Fixture& f) {
             // A null result still counts as a report, so the run completes rather than waiting
             // for task 0.
             f.dones[0](0, nullptr);
             f.dones[1](1, value());
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps leftover closures and counts out of the next one.
        Fixture f;
        f.addTasks(2);
        f.run();
        c.act(f);
        runUntilIdle();
        EXPECT_EQ(f.completionCount(), c.completions);
    }
}

TEST_F(VSATasksExecutorTest, ATaskMayFinishBeforeReturningItsHandle) {
    auto e = alloc<VSATasksExecutor>();
    auto quick = std::make_shared<Handle>();
    auto slow = std::make_shared<Handle>();
    e->addTask([quick](uint64_t i, VSATasksExecutor::Done done) {
        // Reports from inside the task, before the executor has received the handle. The
        // placeholder is then already in the slot, and storing the returned handle over it would
        // make a later cancel reach a finished task.
        done(i, VSAResult::resultWithValue(std::any(std::string("sync"))));
        return quick;
    });
    // Drops its done closure without calling it, so this run can end through cancel but not
    // through completion.
    e->addTask([slow](uint64_t, VSATasksExecutor::Done) { return slow; });
    std::atomic<int> completions{0};
    e->run([&](Ref<VSAResult>) { ++completions; });
    // The finished task's slot stays a placeholder, not its late handle.
    auto ids = e->taskIDs();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VSACancelableask>(ids[0]));
    EXPECT_EQ(ids[1], slow);
    e->cancel();
    EXPECT_EQ(quick->cancels, 0);
    EXPECT_EQ(slow->cancels, 1);

    // A run whose every task finishes at once completes once.
    auto single = alloc<VSATasksExecutor>();
    single->addTask([quick](uint64_t i, VSATasksExecutor::Done done) {
        done(i, VSAResult::resultWithValue(std::any(std::string("sync"))));
        return quick;
    });
    single->run([&](Ref<VSAResult>) { ++completions; });
    runUntilIdle();
    // Both runs add to this counter. The first was cancelled with a task outstanding and adds
    // nothing, so the 1 comes from the single-task run.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(single->taskIDs().empty());
}

}  // namespace
