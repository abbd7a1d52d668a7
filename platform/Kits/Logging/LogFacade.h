#pragma once
// The logging facade every layer logs through: five levels, each call
// records file, function and line. Error is delivered synchronously, the
// other levels asynchronously on the serial queue "logging". With no logger
// attached (the default) lines are made and written nowhere.
//
//   LOG_ERROR("json解析失败：%s", err.c_str());
//
// Secrets never go into a log call; the facade also passes every message
// through a redaction step (LogRedactor) before any logger sees it, at the
// moment of the call, so a secret removed later is still redacted in
// messages queued before.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Runtime;
}

namespace kits {

enum class LogFlag : uint32_t { Error = 1, Warning = 2, Info = 4, Debug = 8, Verbose = 16 };
inline constexpr uint32_t kLogLevelAll = 31;

struct LogMessage {
    std::string text;
    LogFlag flag = LogFlag::Info;
    std::string file;      // source file path as the compiler gives it
    std::string function;  // function name as the compiler gives it
    unsigned long line = 0;
    double timestamp = 0;    // seconds since 1970, from platform::clock()
    std::string threadName;  // the logging thread's name, "" when it has none
    std::string queueLabel;  // the logging dispatch queue's label ("main" on main), or ""
    uint64_t threadID = 0;   // the logging thread's system id
};

// Turns a message into a line; nullopt drops the message for that logger.
class LogFormatter {
  public:
    virtual ~LogFormatter() = default;
    virtual std::optional<std::string> formatLogMessage(const LogMessage& message) = 0;
    virtual void didAddToLogger() {}
    virtual void willRemoveFromLogger() {}
};

class Logger {
  public:
    virtual ~Logger() = default;
    // Called on the logging queue (or the caller's thread for errors), one
    // message at a time: the facade never calls two loggers at once.
    virtual void logMessage(const LogMessage& message) = 0;
    void setLogFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> logFormatter() const;

  protected:
    // The formatter's line, or a plain default line when none is set.
    std::optional<std::string> format(const LogMessage& message) const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<LogFormatter> formatter_;
};

class LogFacade {
  public:
    static LogFacade& shared();

    // Adding a logger that is already attached does nothing.
    void addLogger(std::shared_ptr<Logger> logger);
    void removeLogger(const std::shared_ptr<Logger>& logger);
    void removeAllLoggers();
    std::vector<std::shared_ptr<Logger>> allLoggers() const;

    // `asynchronous` false delivers before returning, after every message
    // queued before it; true queues the message for the "logging" queue.
    // Messages logged by a logger while it handles a message are dropped
    // (they would recurse or deadlock).
    void log(bool asynchronous, LogFlag flag, const char* file, const char* function,
             unsigned long line, std::string text);
    // Waits until every asynchronous message logged so far was delivered.
    void flush();

    ~LogFacade();

  private:
    friend class platform::Runtime;
    LogFacade();
    struct Delivery;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Logger>> loggers_;
    std::shared_ptr<Delivery> delivery_;
};

// printf-style formatting for the macros.
std::string logFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kits

#define PF_LOG_AT(async, flag, ...)                                                       \
    ::kits::LogFacade::shared().log(async, flag, __FILE__, __PRETTY_FUNCTION__, __LINE__, \
                                    ::kits::logFormat(__VA_ARGS__))
#define LOG_ERROR(...) PF_LOG_AT(false, ::kits::LogFlag::Error, __VA_ARGS__)
#define LOG_WARNING(...) PF_LOG_AT(true, ::kits::LogFlag::Warning, __VA_ARGS__)
#define LOG_INFO(...) PF_LOG_AT(true, ::kits::LogFlag::Info, __VA_ARGS__)
#define LOG_DEBUG(...) PF_LOG_AT(true, ::kits::LogFlag::Debug, __VA_ARGS__)
#define LOG_VERBOSE(...) PF_LOG_AT(true, ::kits::LogFlag::Verbose, __VA_ARGS__)
