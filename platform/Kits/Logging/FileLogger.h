#pragma once
// A logger writing lines to files in a folder of its own (by default
// Library/Caches/Logs in the sandbox). It starts a new file once the current
// one is `rollingFrequency` seconds old on the platform clock, and keeps the
// newest `maximumNumberOfLogFiles` files. Files are private (0600), the
// folder 0700.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/Logging/LogFacade.h"

namespace kits {

class FileLogger : public Logger {
  public:
    static constexpr double kDefaultRollingFrequency = 86400;
    static constexpr size_t kDefaultMaximumNumberOfLogFiles = 5;

    // The sandbox's Library/Caches/Logs, as it is at construction.
    FileLogger();
    explicit FileLogger(std::string logsDirectory);
    ~FileLogger() override;

    const std::string& logsDirectory() const { return directory_; }

    // Seconds; 0 or less never rolls on age.
    double rollingFrequency() const;
    void setRollingFrequency(double seconds);
    // 0 keeps every file.
    size_t maximumNumberOfLogFiles() const;
    void setMaximumNumberOfLogFiles(size_t count);

    // The log files in the folder, newest first.
    std::vector<std::string> sortedLogFilePaths() const;
    // The file being written, "" before the first line.
    std::string currentLogFilePath() const;
    // Closes the current file; the next line starts a new one.
    void rollLogFile();

    void logMessage(const LogMessage& message) override;

  private:
    [[nodiscard]] bool openNewFileLocked(double now);
    void closeLocked();
    void deleteOldFilesLocked();

    const std::string directory_;
    mutable std::mutex mutex_;
    double rollingFrequency_ = kDefaultRollingFrequency;
    size_t maximumFiles_ = kDefaultMaximumNumberOfLogFiles;
    int fd_ = -1;
    std::string currentPath_;
    double openedAt_ = 0;  // wall seconds on the platform clock
};

}  // namespace kits
