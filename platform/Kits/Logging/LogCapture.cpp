/*
 * Attaches a collecting logger to the shared facade for the lifetime of a LogCapture object. Reads
 * and clears flush the facade first, so messages still queued are counted.
 */
#include "Kits/Logging/LogCapture.h"

#include <mutex>

namespace kits::testing {

class LogCapture::Sink : public Logger {
  public:
    void logMessage(const LogMessage& message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    mutable std::mutex mutex;
    std::vector<LogMessage> messages;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    LogFacade::shared().addLogger(sink_);
}

LogCapture::~LogCapture() {
    // Queued messages carry their own list of loggers, so they are delivered before the sink is
    // detached.
    LogFacade::shared().flush();
    LogFacade::shared().removeLogger(sink_);
}

std::vector<LogMessage> LogCapture::messages() const {
    // The flush must precede the lock: delivery takes the same mutex in the sink and would
    // deadlock.
    LogFacade::shared().flush();
    std::lock_guard lock(sink_->mutex);
    return sink_->messages;
}

std::vector<std::string> LogCapture::texts(LogFlag flag) const {
    std::vector<std::string> out;
    for (auto& m : messages())
        if (m.flag == flag) out.push_back(m.text);
    return out;
}

void LogCapture::clear() {
    LogFacade::shared().flush();
    std::lock_guard lock(sink_->mutex);
    sink_->messages.clear();
}

}  // namespace kits::testing
