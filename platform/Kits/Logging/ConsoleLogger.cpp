/*
 * Writes each log message as one line to a C stream, with optional terminal colours per flag.
 * logMessage takes its text from lineFor, which runs the formatter first and then adds the colour
 * codes. The colour settings are guarded by a mutex because they can change while messages are
 * being delivered on another thread.
 */
#include "Kits/Logging/ConsoleLogger.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kits {

namespace {
int channel(double component) {
    // Adding 0.5 rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
    return int(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5);
}

// Base 38 sets the foreground and 48 the background. Red 1, green 0.5, blue 0 with base 38 gives
// "38;2;255;128;0" between the escape and the "m". Alpha is not used.
std::string colorCode(int base, const LogColor& c) {
    return "\x1b[" + std::to_string(base) + ";2;" + std::to_string(channel(c.red)) + ";" +
           std::to_string(channel(c.green)) + ";" + std::to_string(channel(c.blue)) + "m";
}
}  // namespace

std::shared_ptr<ConsoleLogger> ConsoleLogger::sharedInstance() {
    static const auto logger = std::make_shared<ConsoleLogger>();
    return logger;
}

ConsoleLogger::ConsoleLogger(std::FILE* out) : out_(out ? out : stderr) {}

bool ConsoleLogger::colorsEnabled() const {
    std::lock_guard lock(mutex_);
    return colorsEnabled_;
}

void ConsoleLogger::setColorsEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    colorsEnabled_ = enabled;
}

void ConsoleLogger::setForegroundColor(std::optional<LogColor> foreground,
                                       std::optional<LogColor> background, LogFlag flag) {
    std::lock_guard lock(mutex_);
    // Replaces both sides at once: a nullopt background clears one set earlier.
    colors_[flag] = Colors{foreground, background};
}

std::optional<LogColor> ConsoleLogger::foregroundColor(LogFlag flag) const {
    std::lock_guard lock(mutex_);
    auto it = colors_.find(flag);
    return it == colors_.end() ? std::nullopt : it->second.foreground;
}

std::optional<LogColor> ConsoleLogger::backgroundColor(LogFlag flag) const {
    std::lock_guard lock(mutex_);
    auto it = colors_.find(flag);
    return it == colors_.end() ? std::nullopt : it->second.background;
}

std::optional<std::string> ConsoleLogger::lineFor(const LogMessage& message) const {
    // Formatting happens before the lock is taken, so a formatter may read this logger's colour
    // settings without blocking on itself.
    auto line = format(message);
    if (!line) return std::nullopt;
    std::string prefix;
    {
        std::lock_guard lock(mutex_);
        if (!colorsEnabled_) return line;
        auto it = colors_.find(message.flag);
        if (it == colors_.end()) return line;
        if (it->second.foreground) prefix += colorCode(38, *it->second.foreground);
        if (it->second.background) prefix += colorCode(48, *it->second.background);
    }
    if (prefix.empty()) return line;
    // The reset code keeps the colours from running into whatever the terminal prints next.
    return prefix + *line + "\x1b[0m";
}

void ConsoleLogger::logMessage(const LogMessage& message) {
    auto line = lineFor(message);
    if (!line) return;
    line->push_back('\n');
    std::fwrite(line->data(), 1, line->size(), out_);
    std::fflush(out_);
}

bool attachLoggersFromEnvironment() {
    const char* value = std::getenv("PHONECLIENT_LOG");
    if (!value || std::string_view(value) != "console") return false;
    LogFacade::shared().addLogger(ConsoleLogger::sharedInstance());
    return true;
}

}  // namespace kits
