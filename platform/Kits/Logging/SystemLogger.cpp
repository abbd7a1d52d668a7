/*
 * Sends messages that survive formatting to syslog under the user facility, with the flag mapped
 * to a syslog priority.
 */
#include "Kits/Logging/SystemLogger.h"

#include <syslog.h>

namespace kits {

std::shared_ptr<SystemLogger> SystemLogger::sharedInstance() {
    static const auto logger = std::make_shared<SystemLogger>();
    return logger;
}

int SystemLogger::priorityFor(LogFlag flag) {
    switch (flag) {
        case LogFlag::Error:
            return LOG_ERR;
        case LogFlag::Warning:
            return LOG_WARNING;
        case LogFlag::Info:
            return LOG_INFO;
        case LogFlag::Debug:
        case LogFlag::Verbose:
            return LOG_DEBUG;
    }
    // Reached by a value that none of the cases names; it gets the least urgent level used here.
    return LOG_DEBUG;
}

void SystemLogger::logMessage(const LogMessage& message) {
    auto line = format(message);
    // A message without a formatted line is dropped.
    if (!line) return;
    // The line is data, never a format.
    ::syslog(LOG_USER | priorityFor(message.flag), "%s", line->c_str());
}

}  // namespace kits
