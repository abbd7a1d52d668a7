#include "Kits/Logging/LogFacade.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <unistd.h>

#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/RunLoop/NSThread.h"
#include "Kits/Logging/LogRedactor.h"

namespace kits {

namespace {
// Set while the calling thread hands a message to loggers: a logger that
// logs from there would recurse (async) or wait on itself (error).
thread_local bool t_delivering = false;

struct DeliveringScope {
    DeliveringScope() { t_delivering = true; }
    ~DeliveringScope() { t_delivering = false; }
};
}  // namespace

void Logger::setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::shared_ptr<LogFormatter> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(formatter_);
        formatter_ = std::move(formatter);
        if (formatter_) formatter_->didAddToLogger();
    }
    if (old) old->willRemoveFromLogger();
}

std::shared_ptr<LogFormatter> Logger::logFormatter() const {
    std::lock_guard lock(mutex_);
    return formatter_;
}

std::optional<std::string> Logger::format(const LogMessage& message) const {
    if (auto f = logFormatter()) return f->formatLogMessage(message);
    return message.text;
}

// Asynchronous messages wait in a FIFO of their own; each one also queues a
// drain on the serial "logging" queue. Every delivery (drain, error, flush)
// runs under one mutex and takes from the head of the FIFO, so the order of
// the calls holds whichever thread delivers. An error therefore needs no
// pool thread: it drains what is ahead of it on the caller's thread, so a
// burst of errors from busy pool threads cannot starve the logging queue.
struct LogFacade::Delivery {
    struct Entry {
        LogMessage message;
        std::vector<std::shared_ptr<Logger>> loggers;
    };

    dispatch_queue_t queue = dispatch_queue_create("logging", DISPATCH_QUEUE_SERIAL);
    std::mutex deliverMutex;  // one delivery at a time
    std::mutex pendingMutex;
    std::deque<Entry> pending;

    static void deliver(const Entry& e) {
        DeliveringScope scope;
        for (auto& l : e.loggers) l->logMessage(e.message);
    }

    // Caller holds deliverMutex.
    void drainLocked() {
        for (;;) {
            Entry e;
            {
                std::lock_guard lock(pendingMutex);
                if (pending.empty()) return;
                e = std::move(pending.front());
                pending.pop_front();
            }
            deliver(e);
        }
    }

    void drain() {
        std::lock_guard lock(deliverMutex);
        drainLocked();
    }

    void clear() {
        std::deque<Entry> dropped;
        std::lock_guard lock(pendingMutex);
        dropped.swap(pending);
    }
};

LogFacade::LogFacade() : delivery_(std::make_shared<Delivery>()) {}

LogFacade::~LogFacade() = default;

LogFacade& LogFacade::shared() {
    // A destructor logging after its runtime ended reaches a fresh facade
    // (or the process-lifetime one), never a destroyed one.
    return platform::Runtime::current().slot<LogFacade>();
}

void LogFacade::addLogger(std::shared_ptr<Logger> logger) {
    if (!logger) return;
    std::lock_guard lock(mutex_);
    if (std::find(loggers_.begin(), loggers_.end(), logger) != loggers_.end()) return;
    loggers_.push_back(std::move(logger));
}

void LogFacade::removeLogger(const std::shared_ptr<Logger>& logger) {
    std::lock_guard lock(mutex_);
    std::erase(loggers_, logger);
}

void LogFacade::removeAllLoggers() {
    std::lock_guard lock(mutex_);
    loggers_.clear();
}

std::vector<std::shared_ptr<Logger>> LogFacade::allLoggers() const {
    std::lock_guard lock(mutex_);
    return loggers_;
}

void LogFacade::log(bool asynchronous, LogFlag flag, const char* file, const char* function,
                    unsigned long line, std::string text) {
    if (t_delivering) return;
    auto loggers = allLoggers();
    if (loggers.empty()) return;  // the default: lines are made and written nowhere

    Delivery::Entry e;
    LogMessage& m = e.message;
    m.text = LogRedactor::shared().redact(std::move(text));
    m.flag = flag;
    m.file = file ? file : "";
    m.function = function ? function : "";
    m.line = line;
    m.timestamp = platform::clock().wallSeconds();
    m.threadName = platform::detail::currentThreadName();
    m.queueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
    m.threadID = uint64_t(::gettid());
    e.loggers = std::move(loggers);

    auto& d = *delivery_;
    if (!asynchronous) {
        std::lock_guard lock(d.deliverMutex);
        d.drainLocked();
        Delivery::deliver(e);
        return;
    }
    {
        std::lock_guard lock(d.pendingMutex);
        d.pending.push_back(std::move(e));
    }
    // The drain keeps the delivery alive: the facade may end before it runs.
    dispatch_async(d.queue, [delivery = delivery_] { delivery->drain(); });
}

void LogFacade::flush() {
    if (t_delivering) return;
    auto& d = *delivery_;
    // Waiting on the logging queue from the logging queue would deadlock.
    if (platform::detail::currentQueue() != d.queue.get()) dispatch_sync(d.queue, [] {});
    // Drains queued by now have run; anything left lost its drain to a
    // shutdown of the dispatch pool and is delivered here.
    d.drain();
}

std::string logFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace kits
