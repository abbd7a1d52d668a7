#pragma once
// A logger writing each message to the system log (syslog).
#include <memory>

#include "Kits/Logging/LogFacade.h"

namespace kits {

class SystemLogger : public Logger {
  public:
    static std::shared_ptr<SystemLogger> sharedInstance();

    // The syslog priority of a flag: error LOG_ERR, warning LOG_WARNING,
    // info LOG_INFO, debug and verbose LOG_DEBUG.
    static int priorityFor(LogFlag flag);

    void logMessage(const LogMessage& message) override;
};

}  // namespace kits
