#pragma once
// A logger writing one line per message to stderr, optionally coloured per
// flag with 24-bit terminal colours.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "Kits/Logging/LogFacade.h"

namespace kits {

// Components from 0 to 1.
struct LogColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const LogColor&) const = default;
};

class ConsoleLogger : public Logger {
  public:
    // The shared console logger (writes to stderr).
    static std::shared_ptr<ConsoleLogger> sharedInstance();
    // A logger writing to `out` (stderr when null); the stream is not closed.
    explicit ConsoleLogger(std::FILE* out = nullptr);

    bool colorsEnabled() const;
    void setColorsEnabled(bool enabled);
    // Colours for the messages of `flag`; nullopt leaves that side plain.
    void setForegroundColor(std::optional<LogColor> foreground, std::optional<LogColor> background,
                            LogFlag flag);
    std::optional<LogColor> foregroundColor(LogFlag flag) const;
    std::optional<LogColor> backgroundColor(LogFlag flag) const;

    // The text written for `message` (without the newline): the formatted
    // line, wrapped in colour codes when colours are enabled and set.
    std::optional<std::string> lineFor(const LogMessage& message) const;

    void logMessage(const LogMessage& message) override;

  private:
    struct Colors {
        std::optional<LogColor> foreground;
        std::optional<LogColor> background;
    };
    std::FILE* out_;
    mutable std::mutex mutex_;
    bool colorsEnabled_ = false;
    std::map<LogFlag, Colors> colors_;
};

// For development runs: with PHONECLIENT_LOG=console in the environment,
// attaches the shared console logger to the facade. The app calls it once at
// start; true when a logger was attached.
bool attachLoggersFromEnvironment();

}  // namespace kits
