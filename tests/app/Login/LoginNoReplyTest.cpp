// Sign-in attempts that get no reply the flows can act on: the host down
// (a loopback port that refuses connections), an error status, a body that
// is not the service's reply, a connection dropped before the reply. Each
// shows the one no-reply text, leaves the login screen with what was typed,
// and lets the next attempt go out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

const std::string kNoReply = RXTransportAlerts::kNoReplyText;

// A loopback port bound but never listening: every connection to it is
// refused, and no other program can take the port while it is held.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool ok() const { return port_ != 0; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

struct Case {
    const char* name;
    const char* method;  // of the faulty call; nullptr: the host is down
    const char* path;
    devhost::Json action;
    bool box;  // the own login's second step answers in a prompt box
};

class LoginNoReplyTest : public AppShellTest {
  protected:
    void SetUp() override {
        AppShellTest::SetUp();
        ASSERT_TRUE(refusing.ok());
        launch();
        login = loginScreen();
        ASSERT_TRUE(login);
    }

    // Runs each case on the screen as it is (account and password typed),
    // then checks the screen is back where it was.
    void runCases(const std::vector<Case>& cases, const std::string& account,
                  const std::string& password) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<ScopedEnv> down;
            // Every attempt fails while the case lasts: the HTTP client may
            // retry a request whose reused connection died.
            if (c.method)
                fault(c.method, c.path, c.action, -1);
            else
                down.emplace(AppConfig::kHostEnvironmentKey, refusing.url());
            ASSERT_TRUE(tapText("登 录"));
            ASSERT_TRUE(waitUntil([&] { return shows(kNoReply); }));
            EXPECT_EQ(loginScreen(), login);
            EXPECT_FALSE(tabBar());
            EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
            EXPECT_EQ(login->acccountFile()->textFileld()->text(), account);
            EXPECT_EQ(login->pwdFile()->textFileld()->text(), password);
            if (c.box) {
                ASSERT_TRUE(tapText("确定"));
            } else {
                settle(3);  // the toast goes
            }
            EXPECT_FALSE(shows(kNoReply));
            server_->withState([](devhost::State& st) { st.faults.clear(); });
        }
        // The host answers again: the same typing signs in.
        ASSERT_TRUE(tapText("登 录"));
        EXPECT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    }

    RefusingPort refusing;
    Ref<ZVLoginVc> login;
};

TEST_F(LoginNoReplyTest, OwnAccountSaysTheNetworkFailedAndKeepsTheTyping) {
    typeInto(login->acccountFile(), kAlice);
    typeInto(login->pwdFile(), kAlicePassword);
    runCases(
        {
            {"host down", nullptr, nullptr, nullptr, false},
            {"login key answers 500", "GET", "/api/srvc/v1/loginkeyget", {{"status", 500}}, false},
            {"login key answers a page",
             "GET",
             "/api/srvc/v1/loginkeyget",
             {{"raw_body", "<html>busy</html>"}, {"content_type", "text/html"}},
             false},
            {"login answers 500", "POST", "/api/srvc/v2/login", {{"status", 500}}, true},
            {"login dropped", "POST", "/api/srvc/v2/login", {{"drop", "before_reply"}}, true},
        },
        kAlice, kAlicePassword);
}

TEST_F(LoginNoReplyTest, PartnerAccountSaysTheNetworkFailedAndKeepsTheTyping) {
    ASSERT_TRUE(tapText(login->typeButton()->text()));
    typeInto(login->acccountFile(), kPartnerName);
    typeInto(login->pwdFile(), kPartnerPassword);
    runCases(
        {
            {"host down", nullptr, nullptr, nullptr, false},
            {"step 1 answers 500", "POST", "/v1/users/login", {{"status", 500}}, false},
            {"step 1 dropped", "POST", "/v1/users/login", {{"drop", "before_reply"}}, false},
            {"step 2 answers 500", "GET", "/v1/users/vantrelLogin", {{"status", 500}}, false},
        },
        kPartnerName, kPartnerPassword);
}

}  // namespace
}  // namespace shelltest
