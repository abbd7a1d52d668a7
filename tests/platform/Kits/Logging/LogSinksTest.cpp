/*
 * Exercises the log destinations: a console logger writing to a stdio stream, the attachment of
 * loggers through an environment variable, and a file logger that creates, rolls and deletes
 * files. A small formatter wraps the text in brackets, so the expected output also proves that the
 * formatter was applied. Some tests hand a message straight to a logger, others go through the log
 * macros and the shared facade. File ages are driven by advancing the harness clock instead of
 * waiting.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/ConsoleLogger.h"
#include "Kits/Logging/FileLogger.h"
#include "Kits/Logging/LogFacade.h"
#include "Testing/Harness.h"

namespace {

using kits::LogColor;
using kits::LogFlag;
using kits::LogMessage;

class PrefixFormatter : public kits::LogFormatter {
  public:
    std::optional<std::string> formatLogMessage(const LogMessage& m) override {
        // nullopt makes the logger write nothing, not even a newline or a colour sequence; the
        // "drop" case below expects an empty string.
        if (m.text == "drop") return std::nullopt;
        return "[" + m.text + "]";
    }
};

std::string readAll(std::FILE* f) {
    // The stream was just written to by the logger. C requires a flush or a repositioning before
    // reading from it, and the rewind makes reading start at the first byte.
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined gives 0, so a missing file fails a comparison with 0600 or
    // 0700 instead of needing a check of its own.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

class LogSinksTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(LogSinksTest, ConsoleLineIsColouredPerFlagOnlyWhenEnabled) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    kits::ConsoleLogger console(out);
    console.setLogFormatter(std::make_shared<PrefixFormatter>());
    console.setForegroundColor(LogColor{1, 0, 0, 1}, std::nullopt, LogFlag::Error);
    // Components run from 0 to 1 and are written scaled to 255: 128.0 / 255 has to come out as
    // 128, and 1 as 255. With a background given, a second sequence starting with 48 follows the
    // foreground one.
    console.setForegroundColor(LogColor{0, 128.0 / 255, 1, 1}, LogColor{0, 0, 0, 1},
                               LogFlag::Debug);

    struct Case {
        bool colours;
        LogFlag flag;
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {false, LogFlag::Error, "a", "[a]\n"},
        {true, LogFlag::Error, "b", "\x1b[38;2;255;0;0m[b]\x1b[0m\n"},
        {true, LogFlag::Debug, "c", "\x1b[38;2;0;128;255m\x1b[48;2;0;0;0m[c]\x1b[0m\n"},
        {true, LogFlag::Info, "d", "[d]\n"},  // no colour set for info
        {true, LogFlag::Error, "drop", ""},   // the formatter dropped it
    };
    // The cases share one stream, so the expected text grows with them and is compared once at the
    // end, which also checks the order of the lines.
    std::string expected;
    for (const auto& c : cases) {
        console.setColorsEnabled(c.colours);
        LogMessage m;
        m.flag = c.flag;
        m.text = c.text;
        console.logMessage(m);
        expected += c.written;
    }
    EXPECT_EQ(readAll(out), expected);
    std::fclose(out);
}

TEST_F(LogSinksTest, EnvironmentAttachesTheConsoleLoggerOnlyWhenAskedFor) {
    ::unsetenv("PHONECLIENT_LOG");
    EXPECT_FALSE(kits::attachLoggersFromEnvironment());
    ::setenv("PHONECLIENT_LOG", "file", 1);
    // The variable being set is not enough: with "file" nothing is attached and the result is
    // still false.
    EXPECT_FALSE(kits::attachLoggersFromEnvironment());
    EXPECT_TRUE(kits::LogFacade::shared().allLoggers().empty());
    ::setenv("PHONECLIENT_LOG", "console", 1);
    EXPECT_TRUE(kits::attachLoggersFromEnvironment());
    ::unsetenv("PHONECLIENT_LOG");
    const auto loggers = kits::LogFacade::shared().allLoggers();
    ASSERT_EQ(loggers.size(), 1u);
    EXPECT_EQ(loggers[0], kits::ConsoleLogger::sharedInstance());
}

TEST_F(LogSinksTest, FileLoggerWritesPrivateFilesAndRollsOnTheClock) {
    auto file = std::make_shared<kits::FileLogger>();
    const std::string folder = NSHomeDirectory() + "/Library/Caches/Logs";
    EXPECT_EQ(file->logsDirectory(), folder);
    EXPECT_EQ(file->rollingFrequency(), 86400);
    file->setMaximumNumberOfLogFiles(1);
    file->setLogFormatter(std::make_shared<PrefixFormatter>());
    kits::LogFacade::shared().addLogger(file);

    const mode_t oldMask = ::umask(0);  // the modes must not depend on the umask
    LOG_INFO("first");
    // The flush stands before the old mask is restored. Otherwise the queued message could be
    // written, and its file created, under the old mask, and the mode checks would prove less.
    kits::LogFacade::shared().flush();
    ::umask(oldMask);
    const std::string first = file->currentLogFilePath();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(first), 0600u);

    // One second short of the rolling frequency of 86400, so the message still goes to the first
    // file.
    platform::testing::advance(86399);
    LOG_INFO("same day");
    kits::LogFacade::shared().flush();
    EXPECT_EQ(file->currentLogFilePath(), first);
    EXPECT_EQ(fileText(first), "[first]\n[same day]\n");

    // The clock has now moved 86399 + 1 = 86400 seconds since the first message: the file rolls on
    // reaching the limit, not only after passing it.
    platform::testing::advance(1);
    // No flush follows, so the checks below rely on an error being in the file by the time they
    // read it.
    LOG_ERROR("next day");
    const std::string second = file->currentLogFilePath();
    EXPECT_NE(second, first);
    // Only one file is kept: the new one.
    EXPECT_EQ(file->sortedLogFilePaths(), std::vector<std::string>{second});
    EXPECT_EQ(fileText(second), "[next day]\n");
    EXPECT_EQ(modeOf(second), 0600u);
}

TEST_F(LogSinksTest, FileLoggerKeepsTheNewestFiles) {
    kits::FileLogger file(NSHomeDirectory() + "/Library/Caches/Logs");
    file.setMaximumNumberOfLogFiles(2);
    file.setRollingFrequency(0);  // roll by hand only
    std::vector<std::string> opened;
    for (int i = 0; i < 4; ++i) {
        LogMessage m;
        m.text = "line " + std::to_string(i);
        file.logMessage(m);
        opened.push_back(file.currentLogFilePath());
        file.rollLogFile();
        // Moving the clock a second per round gives the four files different times, which makes
        // "newest" well defined.
        platform::testing::advance(1);
    }
    EXPECT_EQ(file.sortedLogFilePaths(), (std::vector<std::string>{opened[3], opened[2]}));
    EXPECT_EQ(fileText(opened[3]), "line 3\n");
}

}  // namespace
