#pragma once
// The client end of the control socket for tests: sends lines, and reads
// reply lines while the main loop runs so the app under test serves them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Core/Json.h"
#include "Testing/Harness.h"

namespace automationtest {

class ControlClient {
  public:
    explicit ControlClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~ControlClient() { ::close(fd_); }
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;
    bool connected() const { return connected_; }

    // Raw bytes, as a shell might write them (partial or several lines).
    void send(const std::string& text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Longer than any command's own time-out (a "wait" of a few seconds in a
    // program slowed down by sanitizers on a busy machine).
    static constexpr double kReplySeconds = 60;
    // The next reply line, running the main loop until it comes.
    std::string reply() {
        std::string line;
        const bool got = platform::testing::waitFor(
            [&] {
                char buffer[65536];
                ssize_t n;
                while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
                    pending_.append(buffer, size_t(n));
                const auto end = pending_.find('\n');
                if (end == std::string::npos) return false;
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            },
            kReplySeconds);
        EXPECT_TRUE(got) << "no reply";
        return line;
    }
    // One command line out, its reply parsed.
    JsonValue command(const std::string& line) {
        send(line + "\n");
        const std::string text = reply();
        auto value = JsonValue::parse(text, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << text;
        return value;
    }
    JsonValue command(const char* line) { return command(std::string(line)); }
    JsonValue command(const JsonValue& cmd) { return command(cmd.dump()); }
    // The command must succeed; answers its reply.
    JsonValue ok(const JsonValue& cmd) {
        auto r = command(cmd);
        EXPECT_TRUE(r.value("ok", false)) << cmd.dump() << " → " << r.dump();
        return r;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

}  // namespace automationtest
