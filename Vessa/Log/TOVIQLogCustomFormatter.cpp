/*
 * Builds one text line per log message from a thread label, the time, the source position and the
 * text, and counts the loggers it is attached to. formatLogMessage gets its label from labelFor,
 * which takes the first source that is available. The counter is the only state that changes.
 */
#include "Vessa/Log/TOVIQLogCustomFormatter.h"

#include <cinttypes>
#include <cstdio>

#include "Core/MainThread.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/RunLoop/NSThread.h"

namespace {
// Searching resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty, since an empty string is found at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}
}  // namespace

Ref<NSDateFormatter> TOVIQLogCustomFormatter::dateFormatter() {
    // A static local is initialised once, even when several threads arrive together.
    static const Ref<NSDateFormatter> formatter = [] {
        auto f = alloc<NSDateFormatter>();
        f->setDateFormat("yyyy/MM/dd HH:mm:ss");
        return f;
    }();
    return formatter;
}

std::string TOVIQLogCustomFormatter::labelFor(const kits::LogMessage& message) {
    std::string label;
    if (platform::isMainThread()) {
        label = "main";
    } else if (!message.threadName.empty()) {
        label = message.threadName;
    } else if (!message.queueLabel.empty()) {
        label = message.queueLabel;
    } else {
        // The address once, with its "0x" (a plain "%p" already writes one).
        char buf[32];
        // "0x", 16 hex digits for a 64-bit address and the end mark take 19 characters, within the
        // 32.
        std::snprintf(buf, sizeof buf, "0x%" PRIxPTR,
                      reinterpret_cast<uintptr_t>(NSThread::currentThread().get()));
        label = buf;
    }
    // Matters when a message carries the main queue's label but is formatted on another thread.
    replaceAll(label, "com.apple.main-thread", "main");
    return label;
}

std::optional<std::string> TOVIQLogCustomFormatter::formatLogMessage(
    const kits::LogMessage& message) {
    char time[64];
    // The timestamp is in seconds: 1.5 becomes "1500.00".
    std::snprintf(time, sizeof time, "%.2f", message.timestamp * 1000.0);
    return labelFor(message) + " " + time + " " + lastPathComponent(message.file) + ":" +
           std::to_string(message.line) + " " + message.function + "> " + message.text;
}

void TOVIQLogCustomFormatter::didAddToLogger() {
    // Paired with the decrement in willRemoveFromLogger; atomic, so the count can be read from
    // another thread.
    atomicLoggerCount_.fetch_add(1);
}

void TOVIQLogCustomFormatter::willRemoveFromLogger() {
    atomicLoggerCount_.fetch_sub(1);
}
