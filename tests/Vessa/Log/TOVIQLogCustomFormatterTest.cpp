/*
 * Checks the text the custom formatter makes from a log message, piece by piece: a label for the
 * thread or queue, the time in milliseconds, the file and line, the function and the text.
 * Messages are built by hand and mostly formatted on a short-lived thread, because on the main
 * thread the label would be "main" whatever the message says. The remaining tests cover the count
 * of loggers that use the formatter and the shared date formatter.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <thread>

#include "Core/Clock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/RunLoop/NSThread.h"
#include "Kits/Logging/ConsoleLogger.h"
#include "Testing/Harness.h"
#include "Vessa/Log/TOVIQLogCustomFormatter.h"

namespace {

using kits::LogMessage;

// Builds a message in which just the two sources of the label vary. The fraction .125 is exact in
// binary, so the expected time has no rounding in it.
LogMessage message(std::string threadName, std::string queueLabel) {
    LogMessage m;
    m.text = "hello 你好";
    m.flag = kits::LogFlag::Info;
    m.file = "/Users/dev/app/Vessa/Networking/RXRequest.mm";
    m.function = "-[RXRequest post:completion:]";
    m.line = 18;
    m.timestamp = 1768442400.125;
    m.threadName = std::move(threadName);
    m.queueLabel = std::move(queueLabel);
    return m;
}

// Formats `m` on a thread that is not main, as the logging queue does.
std::string formatOffMain(TOVIQLogCustomFormatter& f, const LogMessage& m,
                          std::string* threadAddress = nullptr) {
    std::string line;
    // The thread is joined before the function returns, so the references to line and
    // threadAddress stay valid while it runs.
    std::thread([&] {
        line = *f.formatLogMessage(m);
        if (threadAddress) {
            char buf[32];
            // Has to be read inside this thread, since currentThread gives the object of the
            // thread that calls it and the formatter ran here too.
            std::snprintf(buf, sizeof buf, "0x%" PRIxPTR,
                          reinterpret_cast<uintptr_t>(NSThread::currentThread().get()));
            *threadAddress = buf;
        }
    }).join();
    return line;
}

class TOVIQLogCustomFormatterTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Ref<TOVIQLogCustomFormatter> formatter = alloc<TOVIQLogCustomFormatter>();
};

TEST_F(TOVIQLogCustomFormatterTest, LineFormatFromAQueueOffMain) {
    // 1768442400.125 seconds times 1000 gives 1768442400125.00, and the directory part of the path
    // is dropped.
    EXPECT_EQ(formatOffMain(*formatter, message("", "file.read")),
              "file.read 1768442400125.00 RXRequest.mm:18 -[RXRequest post:completion:]> hello "
              "你好");
}

TEST_F(TOVIQLogCustomFormatterTest, LabelRules) {
    struct Case {
        const char* name;
        bool onMain;
        std::string threadName, queueLabel, label;
    };
    // The rows go down the order of choice: main thread, thread name, queue label. The platform's
    // main queue label is replaced by "main" wherever it occurs in the chosen text, so
    // "x.com.apple.main-thread.y" becomes "x.main.y".
    const std::vector<Case> cases{
        {"main thread wins over everything", true, "worker", "file.read", "main"},
        {"thread name before queue label", false, "worker", "file.read", "worker"},
        {"queue label without thread name", false, "", "file.read", "file.read"},
        {"platform main queue label", false, "", "com.apple.main-thread", "main"},
        {"main queue label inside a name", false, "x.com.apple.main-thread.y", "", "x.main.y"},
        {"our main queue label", false, "", "main", "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = message(c.threadName, c.queueLabel);
        const std::string line =
            c.onMain ? *formatter->formatLogMessage(m) : formatOffMain(*formatter, m);
        // The label is whatever stands before the first space, which works because no label in the
        // table contains one.
        EXPECT_EQ(std::string(line.begin(), std::find(line.begin(), line.end(), ' ')), c.label);
    }
}

TEST_F(TOVIQLogCustomFormatterTest, NoNameNoLabelGivesTheThreadObjectsAddress) {
    std::string address;
    const auto line = formatOffMain(*formatter, message("", ""), &address);
    // With both names empty, the label falls back to the address of the current thread object in
    // hexadecimal.
    EXPECT_EQ(line.substr(0, line.find(' ')), address);
    EXPECT_EQ(address.rfind("0x", 0), 0u);
    EXPECT_EQ(address.find("0x", 1), std::string::npos);  // one prefix, not "0x0x"
}

TEST_F(TOVIQLogCustomFormatterTest, TimeHasTwoDecimalsAndFileOnlyItsLastComponent) {
    struct Case {
        double timestamp;
        std::string file;
        std::string middle;  // between the label and the function
    };
    // Seconds are turned into milliseconds with two decimals: an extra 0.00001 s shows as .01, and
    // 0.9999 s shows as 999.90. A double of this size still resolves less than a microsecond, so
    // these digits survive the multiplication.
    const std::vector<Case> cases{
        {0, "a.m", "0.00 a.m:18"},
        {1.5, "dir/sub/b.cpp", "1500.00 b.cpp:18"},
        {1768442400.00001, "/abs/path/C.mm", "1768442400000.01 C.mm:18"},
        {1768442400.9999, "no-extension", "1768442400999.90 no-extension:18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto m = message("", "q");
        m.timestamp = c.timestamp;
        m.file = c.file;
        EXPECT_EQ(formatOffMain(*formatter, m),
                  "q " + c.middle + " -[RXRequest post:completion:]> hello 你好");
    }
}

TEST_F(TOVIQLogCustomFormatterTest, LoggerCountFollowsAddAndRemove) {
    kits::ConsoleLogger a, b;
    a.setLogFormatter(formatter);
    b.setLogFormatter(formatter);
    EXPECT_EQ(formatter->atomicLoggerCount(), 2);
    // Replacing the formatter with null must tell the old one that it was removed, or its count
    // would stay at 2.
    a.setLogFormatter(nullptr);
    EXPECT_EQ(formatter->atomicLoggerCount(), 1);
}

TEST_F(TOVIQLogCustomFormatterTest, SharedDateFormatter) {
    auto f = TOVIQLogCustomFormatter::dateFormatter();
    ASSERT_NE(f, nullptr);
    // A second call must return the same object, not an equal one.
    EXPECT_EQ(f, TOVIQLogCustomFormatter::dateFormatter());
    EXPECT_EQ(f->dateFormat(), "yyyy/MM/dd HH:mm:ss");
    // This instant is 02:00 UTC, so the expected text is a local time eight hours ahead of UTC.
    EXPECT_EQ(f->stringFromDate(NSDate::dateWithTimeIntervalSince1970(1768442400)),
              "2026/01/15 10:00:00");
}

}  // namespace
