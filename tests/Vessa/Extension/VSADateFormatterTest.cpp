/*
 * Checks the shared date formatters: their output and parsing at +08:00, and that one object
 * serves several threads. Times are fixed offsets from 1768442400, which is 10:00 on 2026-01-15 in
 * that zone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Foundation/NSDate.h"
#include "Testing/Harness.h"
#include "Vessa/Extension/VSADateFormatter.h"

namespace {

class VSADateFormatterTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

// Four hours after 10:00 is 14:00, and 309.123 seconds more is 5 minutes and 9.123 seconds.
TEST_F(VSADateFormatterTest, FixedFormatsOnTheHarnessClock) {
    // 2026-01-15 14:05:09.123 +08:00
    const NSDate date = NSDate::dateWithTimeIntervalSince1970(1768442400.0 + 4 * 3600 + 309.123);
    EXPECT_EQ(vsa_yyyyMMdd().stringFromDate(date), "2026-01-15");
    EXPECT_EQ(vsa_shortDate().stringFromDate(date), "2026年01月15日");
    // A 12-hour clock without marker and two digits of fraction.
    EXPECT_EQ(vsa_dateTime().stringFromDate(date), "2026/01/15 02:05:09 12");
    auto parsed = vsa_yyyyMMdd().dateFromString("2026-01-15");
    ASSERT_TRUE(parsed);
    // A text without a time parses as the start of the day, ten hours or 36000 seconds before
    // 1768442400.
    EXPECT_DOUBLE_EQ(parsed->timeIntervalSince1970(), 1768406400.0);  // local midnight
}

TEST_F(VSADateFormatterTest, OneSharedObjectForEveryThread) {
    const VSASharedDateFormatter* main = &vsa_yyyyMMdd();
    EXPECT_EQ(main, &vsa_yyyyMMdd());
    const VSASharedDateFormatter* other = nullptr;
    // Sized before the threads start: each thread writes only its own element, so the vector needs
    // no lock.
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    std::thread t([&] { other = &vsa_yyyyMMdd(); });
    // Joining first makes it safe to read the pointer the thread wrote.
    t.join();
    EXPECT_EQ(main, other);
    // Formatting from several threads at once is safe and agrees.
    for (int i = 0; i < 4; ++i) {
        // i is captured by value, because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) {
                texts[i] = vsa_yyyyMMdd().stringFromDate(NSDate{1768442400.0});
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& text : texts) EXPECT_EQ(text, "2026-01-15");
    EXPECT_EQ(vsa_dateTime().dateFormat(), "yyyy/MM/dd hh:mm:ss SS");
}

}  // namespace
