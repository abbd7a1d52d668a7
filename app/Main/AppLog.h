#pragma once
// The app's log for one run of the program. Every run writes its log to a
// file of the sandbox (Library/Caches/Logs, owner-only, a new file each day,
// the last one kept), so a problem met in the field leaves a trace; with
// PHONECLIENT_LOG=console in the environment every line also goes to
// standard error. Lines carry no secrets: the code logs none, and the
// logging facade redacts the session token and credential-style values.
#include <string>

namespace app {

class AppLog {
  public:
    // Installs the loggers; the sandbox home and the runtime must exist.
    AppLog();
    // Writes the closing line and delivers every line still queued.
    ~AppLog();
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;

    // The folder of this run's log file.
    const std::string& directory() const { return directory_; }
    bool console() const { return console_; }

  private:
    std::string directory_;
    bool console_ = false;
};

}  // namespace app
