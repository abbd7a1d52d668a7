/*
 * Ties the process-wide log facade to one object's lifetime: the constructor adds a file logger,
 * then a console logger if the environment asks, and the destructor empties the facade. Because it
 * removes every logger, two overlapping instances would cut each other off.
 */
#include "app/Main/AppLog.h"

#include <unistd.h>

#include <memory>

#include "Kits/Logging/ConsoleLogger.h"
#include "Kits/Logging/FileLogger.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Log/TOVIQLogCustomFormatter.h"

namespace app {

AppLog::AppLog() {
    auto& facade = kits::LogFacade::shared();
    auto file = std::make_shared<kits::FileLogger>();
    file->setRollingFrequency(kits::FileLogger::kDefaultRollingFrequency);
    file->setMaximumNumberOfLogFiles(1);
    file->setLogFormatter(alloc<TOVIQLogCustomFormatter>());
    facade.addLogger(file);
    directory_ = file->logsDirectory();

    console_ = kits::attachLoggersFromEnvironment();
    if (console_)
        kits::ConsoleLogger::sharedInstance()->setLogFormatter(alloc<TOVIQLogCustomFormatter>());
    LOG_INFO("phoneclient starts (pid %d)", int(::getpid()));
}

AppLog::~AppLog() {
    // Logged before the flush, so this line is delivered with the rest.
    LOG_INFO("%s", "phoneclient ends");
    auto& facade = kits::LogFacade::shared();
    facade.flush();
    // The file closes now, not whenever the runtime's slots go.
    facade.removeAllLoggers();
}

}  // namespace app
