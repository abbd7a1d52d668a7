#pragma once
// A virtual X server (Xvfb) for the window tests, and the X tools that
// drive it as a person would: xdotool for the pointer and the keyboard,
// xwd and ImageMagick's convert for screenshots. The server picks a free
// display number itself (-displayfd), listens on its local socket only and
// is stopped, by its process id, when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace displaytest {

class XServer {
  public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts the server and points DISPLAY at it. False, with the reason in
    // whyNot(), when Xvfb or a tool the tests use is missing or the server
    // does not come up.
    bool start();
    void stop();
    const std::string& display() const { return display_; }
    const std::string& whyNot() const { return whyNot_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string whyNot_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// Runs a program (searched on PATH) to its end; its exit status, -1 when it
// could not start. Output goes to the test's own streams.
int runProgram(const std::vector<std::string>& argv);
// Whether `name` is an executable on PATH.
bool onPath(const std::string& name);

}  // namespace displaytest
