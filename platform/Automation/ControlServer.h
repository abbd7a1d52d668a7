#pragma once
// The control socket: a Unix-domain stream socket only its owner may use
// (mode 0600; never a network port), over which a shell, a script
// (scripts/pc-drive) or a test drives the app with line-delimited JSON
// commands (ControlCommands.h). Any number of clients may connect; each
// line gets one reply line, in order.
//
// A socket thread accepts, reads and writes; nothing the main thread does
// waits on a client. Commands of every client run on the main queue one at
// a time, in the order their lines arrived, each like any other main-thread
// work: a command that waits for a view yields the main loop between its
// looks instead of turning it, so no other command runs inside it, and a
// gesture that turns the loop for its pauses runs no other command meanwhile.
// Replies queue per client and the socket thread writes them as the client
// reads. Limits keep a careless or hostile client from costing the app:
// past 256 commands (or 4 MB) of one client waiting, further lines are
// answered "too many commands waiting"; a client that leaves more than
// 1 MB of replies unread is disconnected; when descriptors run out,
// accepting pauses for a tenth of a second rather than spinning.
#include <cstdint>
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
    // Stops reading, closes the socket and every connection, and removes
    // its file. Commands not yet answered are dropped.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& path() const;

    // Counters for tests and diagnostics: command lines read from clients,
    // and accept failures (each pauses accepting).
    uint64_t linesRead() const;
    uint64_t acceptErrors() const;

  private:
    struct Impl;
    explicit ControlServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace automation
