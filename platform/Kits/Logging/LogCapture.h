#pragma once
// Test helper: collects every message logged while it lives.
#include <memory>
#include <string>
#include <vector>

#include "Kits/Logging/LogFacade.h"

namespace kits::testing {

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Flushes the facade, then returns what was captured, oldest first.
    std::vector<LogMessage> messages() const;
    // The texts of the captured messages of `flag`.
    std::vector<std::string> texts(LogFlag flag) const;
    void clear();

  private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace kits::testing
