#include "Kits/Logging/LogFacade.h"

#include <cstdarg>
#include <cstdio>

#include "Core/Clock.h"
#include "Dispatch/Threads.h"

namespace kits {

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

LogFacade& LogFacade::shared() {
    static LogFacade* facade = new LogFacade;  // used from destructors: never destroyed
    return *facade;
}

void LogFacade::addLogger(std::shared_ptr<Logger> logger) {
    if (!logger) return;
    std::lock_guard lock(mutex_);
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

void LogFacade::log(bool /*asynchronous*/, LogFlag flag, const char* file, const char* function,
                    unsigned long line, std::string text) {
    auto loggers = allLoggers();
    if (loggers.empty()) return;
    LogMessage m;
    m.text = std::move(text);
    m.flag = flag;
    m.file = file ? file : "";
    m.function = function ? function : "";
    m.line = line;
    m.timestamp = platform::clock().wallSeconds();
    m.queueLabel = platform::currentThreadLabel();
    for (auto& l : loggers) l->logMessage(m);
}

void LogFacade::flush() {}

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
