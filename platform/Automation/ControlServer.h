#pragma once
// The control socket: a Unix-domain stream socket only its owner may use
// (mode 0600; never a network port), over which a shell, a script
// (scripts/pc-drive) or a test drives the app with line-delimited JSON
// commands (ControlCommands.h). Any number of clients may connect; each
// line gets one reply line, in order.
//
// A reader thread accepts and reads; each complete line is handed to the
// main queue, where the command runs like any other main-thread work and
// writes its reply. A connection's next command is handed over only after
// the previous one replied, so a command that runs the main loop (wait,
// advance, a long press) never sees the next one overtake it.
#include <memory>
#include <string>

namespace automation {

class ControlServer {
  public:
    // Listens at `path`, or at "control.sock" in the sandbox's tmp folder
    // when it is empty. A socket file left by an earlier run is replaced;
    // any other file at the path is refused. nullptr, with `error` set,
    // when it cannot listen.
    static std::unique_ptr<ControlServer> open(const std::string& path, std::string* error);
    // Stops reading, closes the socket and removes its file. Commands
    // already handed to the main queue still run and reply.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& path() const;

  private:
    struct Impl;
    explicit ControlServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace automation
