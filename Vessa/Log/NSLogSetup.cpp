/*
 * Configures three loggers and adds them to the shared logging facade, the console and file
 * loggers being set up before they are added. Each call creates and adds another file logger.
 */
#include "Vessa/Log/NSLogSetup.h"

#include <memory>

#include "Kits/Logging/ConsoleLogger.h"
#include "Kits/Logging/FileLogger.h"
#include "Kits/Logging/SystemLogger.h"
#include "Vessa/Log/TOVIQLogCustomFormatter.h"

void NSLogSetup() {
    using kits::LogColor;
    using kits::LogFlag;
    auto& facade = kits::LogFacade::shared();

    auto console = kits::ConsoleLogger::sharedInstance();
    // Colour components run from 0 to 1, so 128 of 255 is about 0.5.
    console->setForegroundColor(LogColor{0, 128.0 / 255, 1, 1}, std::nullopt, LogFlag::Debug);
    console->setForegroundColor(LogColor{187.0 / 255, 187.0 / 255, 187.0 / 255, 1}, std::nullopt,
                                LogFlag::Info);
    console->setForegroundColor(LogColor{1, 155.0 / 255, 0, 1}, std::nullopt, LogFlag::Warning);
    console->setForegroundColor(LogColor{1, 0, 0, 1}, std::nullopt, LogFlag::Error);
    console->setLogFormatter(alloc<TOVIQLogCustomFormatter>());
    console->setColorsEnabled(true);
    facade.addLogger(console);

    auto file = std::make_shared<kits::FileLogger>();
    // In seconds: 60 * 60 * 24 is 86400, one day.
    file->setRollingFrequency(60 * 60 * 24);
    file->setMaximumNumberOfLogFiles(1);
    facade.addLogger(file);

    facade.addLogger(kits::SystemLogger::sharedInstance());
}
