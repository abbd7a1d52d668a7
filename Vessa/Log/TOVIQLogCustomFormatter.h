#pragma once
// The app's log line formatter:
//   "<label> <ms since 1970, two decimals> <file name>:<line> <function>> <text>"
// The label is "main" when formatting runs on the main thread, else the
// message's thread name, else its queue label, else the address of the
// current thread object ("0x…"); "com.apple.main-thread" in a label reads
// "main".
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "Kits/Logging/LogFacade.h"

class NSDateFormatter;

class TOVIQLogCustomFormatter : public NSObject, public kits::LogFormatter {
    PF_CLASS(TOVIQLogCustomFormatter, NSObject)
  public:
    // A shared formatter with the format "yyyy/MM/dd HH:mm:ss", made once.
    // The line format does not use it.
    static Ref<NSDateFormatter> dateFormatter();

    // The label part of a message's line, as the formatting thread sees it.
    static std::string labelFor(const kits::LogMessage& message);

    std::optional<std::string> formatLogMessage(const kits::LogMessage& message) override;
    void didAddToLogger() override;
    void willRemoveFromLogger() override;

    // How many loggers use this formatter.
    int32_t atomicLoggerCount() const { return atomicLoggerCount_.load(); }

  private:
    std::atomic<int32_t> atomicLoggerCount_{0};
};
