/*
 * Pins down how the log facade hands messages to its loggers: an error is delivered on the calling
 * thread before the call returns, after whatever was queued earlier, while the other levels go
 * through the logging queue. Several tests attach a logger that records each delivery and compare
 * the record with what was logged. Queued messages arrive later, so tests that expect them in this
 * recorder log an error or call flush first. Loggers hang on a shared facade, and one test covers
 * the reset that removes them.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/ThreadPool.h"
#include "Dispatch/Threads.h"
#include "Foundation/RunLoop/NSThread.h"
#include "Kits/Logging/LogCapture.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Logging/LogRedactor.h"
#include "Testing/Harness.h"

namespace {

using kits::LogFacade;
using kits::LogFlag;
using kits::LogMessage;

// Records each message with the thread and queue that delivered it. A
// message whose text is "hold" blocks its delivery until release().
class RecordingLogger : public kits::Logger {
  public:
    // The thread and queue here are those of the delivery; the message carries those of the
    // caller, and the two can differ.
    struct Delivery {
        LogMessage message;
        std::thread::id thread;
        std::string queue;
    };

    void logMessage(const LogMessage& m) override {
        // The wait comes before the lock is taken, so texts() and deliveries() still work while a
        // delivery is held. A promise can be set just once, so a recorder can take one "hold" in
        // its lifetime.
        if (m.text == "hold") {
            entered_.set_value();
            released_.get_future().wait();
        }
        std::lock_guard lock(mutex_);
        deliveries_.push_back({m, std::this_thread::get_id(),
                               dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL)});
    }
    // Returns a copy made under the lock, so callers can go through it while further messages
    // arrive.
    std::vector<Delivery> deliveries() const {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& d : deliveries()) out.push_back(d.message.text);
        return out;
    }
    void waitUntilHolding() { entered_.get_future().wait(); }
    // May be called before the logger starts to wait, because the promise keeps its state.
    void release() { released_.set_value(); }

  private:
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
    std::promise<void> entered_;
    std::promise<void> released_;
};

class LogFacadeTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::shared_ptr<RecordingLogger> recorder = std::make_shared<RecordingLogger>();
};

TEST_F(LogFacadeTest, NoLoggerIsAttachedByDefaultAndLoggingWithoutOneIsHarmless) {
    EXPECT_TRUE(LogFacade::shared().allLoggers().empty());
    LOG_ERROR("nobody hears %d", 1);
    LOG_INFO("nobody hears %d", 2);
    LogFacade::shared().flush();
    platform::testing::runUntilIdle();
}

TEST_F(LogFacadeTest, ErrorIsDeliveredOnTheCallerAfterQueuedMessagesOthersOnTheLoggingQueue) {
    LogFacade::shared().addLogger(recorder);
    // If it counted, each text below would show up twice.
    LogFacade::shared().addLogger(recorder);  // a second add is ignored

    LOG_WARNING("hold");
    // Makes sure the queue is really blocked before the next calls; otherwise "hold" might still
    // be waiting its turn.
    recorder->waitUntilHolding();
    // The logging queue is stuck inside "hold": had these been delivered
    // synchronously the calls would not return.
    LOG_INFO("info");
    LOG_DEBUG("debug");
    LOG_VERBOSE("verbose");
    // Not even "hold" is listed, as the recorder stores a message after its wait.
    EXPECT_EQ(recorder->texts(), std::vector<std::string>{});
    // Has to come before LOG_ERROR, which waits for the queued messages and would never return
    // with "hold" still blocked.
    recorder->release();
    LOG_ERROR("error");
    // No flush: the error and everything queued before it are delivered,
    // in call order, by the time LOG_ERROR returns.
    EXPECT_EQ(recorder->texts(),
              (std::vector<std::string>{"hold", "info", "debug", "verbose", "error"}));

    LOG_INFO("later");
    LogFacade::shared().flush();
    const auto d = recorder->deliveries();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].queue, "logging");  // "hold" ran on the logging queue
    EXPECT_NE(d[0].thread, std::this_thread::get_id());
    EXPECT_EQ(d[4].message.flag, LogFlag::Error);
    EXPECT_EQ(d[4].thread, std::this_thread::get_id());  // synchronous, on the caller
    EXPECT_EQ(d[5].queue, "logging");
    EXPECT_NE(d[5].thread, std::this_thread::get_id());
}

// With no pool thread free to run the logging queue, an error still comes
// out, after the messages queued before it.
TEST_F(LogFacadeTest, ErrorDeliversQueuedMessagesFirstWhenTheLoggingQueueCannotRun) {
    LogFacade::shared().addLogger(recorder);
    platform::detail::ThreadPool::instance().beginShutdown();  // the pool runs nothing now
    LOG_INFO("a");
    LOG_WARNING("b");
    EXPECT_EQ(recorder->texts(), std::vector<std::string>{});
    LOG_ERROR("e");
    EXPECT_EQ(recorder->texts(), (std::vector<std::string>{"a", "b", "e"}));
    // With the pool stopped, the error call itself had to deliver "a" and "b", so they carry the
    // caller's thread as well.
    for (const auto& d : recorder->deliveries()) EXPECT_EQ(d.thread, std::this_thread::get_id());

    // Needed before the next LOG_INFO can reach the queue. The final comparison also shows that
    // "a" and "b", already delivered, do not come out a second time.
    platform::shutdown();  // drops the stranded queue items and reopens the pool
    LOG_INFO("after");
    LogFacade::shared().flush();
    EXPECT_EQ(recorder->texts(), (std::vector<std::string>{"a", "b", "e", "after"}));
}

TEST_F(LogFacadeTest, MessageCarriesSourceTimeThreadAndQueue) {
    LogFacade::shared().addLogger(recorder);
    // Read before logging and compared with the message's timestamp, which works as long as
    // nothing advances the clock in between.
    const double now = platform::clock().wallSeconds();

    LOG_INFO("on main %s", "x");
    // Must stay on the line right after the LOG_INFO call, since it works out that call's line
    // from its own.
    const int mainLine = __LINE__ - 1;
    auto queue = dispatch_queue_create("file.read", DISPATCH_QUEUE_SERIAL);
    dispatch_async(queue, [] { LOG_WARNING("on queue"); });
    // Draining here, and joining each thread below before the next starts, fixes the order of the
    // four messages so they can be checked by index.
    platform::testing::runUntilIdle();
    std::thread([] {
        NSThread::currentThread()->setName("worker");
        LOG_DEBUG("on named thread");
    }).join();
    std::thread([] { LOG_DEBUG("on bare thread"); }).join();
    LogFacade::shared().flush();

    const auto d = recorder->deliveries();
    ASSERT_EQ(d.size(), 4u);
    const LogMessage& m = d[0].message;
    EXPECT_EQ(m.text, "on main x");
    EXPECT_EQ(m.flag, LogFlag::Info);
    EXPECT_NE(m.file.find("LogFacadeTest.cpp"), std::string::npos);
    EXPECT_EQ(m.line, unsigned(mainLine));
    // TEST_F places the body in a method called TestBody, so that is the function the macro sees.
    EXPECT_NE(m.function.find("TestBody"), std::string::npos);
    EXPECT_DOUBLE_EQ(m.timestamp, now);  // the virtual clock, not the system's
    EXPECT_NE(m.threadID, 0u);

    struct Case {
        std::string text, threadName, queueLabel;
    };
    // Listed in call order. Work on a queue has that queue's label, the main thread has "main",
    // and a plain thread has none.
    const std::vector<Case> cases{
        {"on main x", "", "main"},
        {"on queue", "", "file.read"},
        {"on named thread", "worker", ""},
        {"on bare thread", "", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(d[i].message.text, cases[i].text);
        EXPECT_EQ(d[i].message.threadName, cases[i].threadName);
        EXPECT_EQ(d[i].message.queueLabel, cases[i].queueLabel);
    }
    EXPECT_NE(d[2].message.threadID, d[0].message.threadID);
}

// A logger that logs from inside its own delivery must neither recurse nor
// deadlock (the error path takes the delivery lock the logger runs under).
class ChattyLogger : public kits::Logger {
  public:
    // Tries both delivery paths and flush from within a delivery. The count goes up first, so it
    // also includes any echo that gets through.
    void logMessage(const LogMessage& m) override {
        ++count;
        LOG_ERROR("echo of %s", m.text.c_str());
        LOG_INFO("echo of %s", m.text.c_str());
        kits::LogFacade::shared().flush();
    }
    // Atomic because "one" is delivered on the caller and "two" through the logging queue.
    std::atomic<int> count{0};
};

TEST_F(LogFacadeTest, LoggingFromInsideALoggerIsDroppedWithoutDeadlock) {
    auto chatty = std::make_shared<ChattyLogger>();
    LogFacade::shared().addLogger(chatty);
    LOG_ERROR("one");
    LOG_INFO("two");
    LogFacade::shared().flush();
    // One delivery for "one" and one for "two"; a single delivered echo would make it more.
    EXPECT_EQ(chatty->count.load(), 2);
}

TEST_F(LogFacadeTest, ConcurrentCallersLoseNothingAndKeepTheirOwnOrder) {
    LogFacade::shared().addLogger(recorder);
    constexpr int kThreads = 4, kPerThread = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Every tenth message is an error, so each thread mixes direct and queued
                // delivery. Its order holds only if an error lets the thread's earlier messages
                // out first.
                if (i % 10 == 0)
                    LOG_ERROR("%d:%d", t, i);
                else
                    LOG_INFO("%d:%d", t, i);
            }
        });
    for (auto& th : threads) th.join();
    LogFacade::shared().flush();

    // Holds the number expected next from each thread; a missing entry starts at 0.
    std::map<int, int> next;
    for (auto& text : recorder->texts()) {
        // The text "2:37" gives t = 2 and i = 37, so next[2] must be 37 and becomes 38. A lost,
        // repeated or swapped message breaks this chain.
        const int t = std::stoi(text.substr(0, text.find(':')));
        const int i = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_EQ(i, next[t]) << text;
        next[t] = i + 1;
    }
    // Catches messages missing at the end of a thread's run, which the loop above cannot notice.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
}

TEST_F(LogFacadeTest, ResetHookRemovesLoggersAndSecrets) {
    LogFacade::shared().addLogger(recorder);
    kits::LogRedactor::shared().addSecret("s3cr3t-value");
    platform::Runtime::current().clear();
    EXPECT_TRUE(LogFacade::shared().allLoggers().empty());
    // Getting the text back unchanged shows that the secret was forgotten.
    EXPECT_EQ(kits::LogRedactor::shared().redact("s3cr3t-value"), "s3cr3t-value");
}

TEST_F(LogFacadeTest, CaptureSeesEveryLevelInOrder) {
    kits::testing::LogCapture capture;
    LOG_VERBOSE("v");
    LOG_ERROR("e");
    LOG_INFO("i");
    EXPECT_EQ(capture.texts(LogFlag::Error), std::vector<std::string>{"e"});
    // No flush is called here, though "i" was logged after the error; the capture is expected to
    // have it all the same.
    const auto all = capture.messages();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "v");
    EXPECT_EQ(all[2].text, "i");
}

}  // namespace
