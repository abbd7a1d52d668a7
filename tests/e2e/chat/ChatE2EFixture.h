#pragma once
// End-to-end fixture of the messaging engine: the local service host started
// in-process on a free loopback port, the engine signed in as Alice through
// the real login requests, her own profile and account number set as the
// app sets them after sign-in, the frame handler installed and the push
// socket connected to the host. Bob, the other party, is driven through the
// host's raw test clients (HTTP calls with his own session, his own push
// socket), so nothing of the engine stands between him and the host.
//
// Each test gets a fresh harness (main thread, virtual clock, temporary
// home), so the database and caches start empty.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "Testing/Harness.h"
#include "devhost/Server.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"

namespace chate2e {

inline constexpr const char* kRandom = "a0123456789";
inline constexpr const char* kAlicePassword = "chat-pass-1";
inline constexpr const char* kAlice = "10000001";
inline constexpr const char* kBob = "10000002";
inline constexpr const char* kCarol = "10000003";
inline constexpr const char* kAliceBob = "1000000110000002";
inline constexpr const char* kAliceCarol = "1000000110000003";
inline constexpr const char* kGroup = "2000000001";

// Alice and Bob are friends (her remark for him: "老鲍") and share the group
// 2000000001 with Carol, who knows Bob but is not Alice's friend. In the
// group Alice is the owner, Carol an admin and Bob a member, each with a
// member alias.
devhost::Json seed();

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// One column of a table as SQLite reports it.
struct Column {
    std::string name;
    std::string type;  // lower case
    int primaryKeyPosition = 0;
    bool operator==(const Column&) const = default;
};
void PrintTo(const Column& c, std::ostream* os);

// The chats tab as far as the engine relies on it: registered with no
// conversation, it runs the unread synchronisation on every pushed message
// and merges the reply into the conversation list.
class ChatsTab : public KBMSGMessageDelegate {
  public:
    void onReceiveMessage(const Ref<NSObject>& message) override;
    // Posts the unread request ("time" of the cached reply, if any).
    void sync();
    // Waits (real time) until every synchronisation started has finished.
    bool settle(double seconds = 10) const;
    // Synchronisations started and finished (completion handled).
    int started() const { return counts_->started; }
    int finished() const { return counts_->finished; }
    std::vector<Ref<NSObject>> received;

  private:
    struct Counts {
        int started = 0, finished = 0;
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

class ChatE2ETest : public ::testing::Test {
  protected:
    ChatE2ETest();
    ~ChatE2ETest() override;
    // Starts the host, signs Alice in and connects her push socket.
    void SetUp() override;
    void TearDown() override;

    std::string apiHost() const;
    uint16_t port() const { return server_->port(); }

    // ---- Alice, through the engine ----
    // Login key, login with the digest, then the own profile; true when
    // signed in with a profile.
    bool signInAlice();
    // Points the socket at the host with Alice's token and connects it; true
    // once it is open.
    bool connectAlice();
    Ref<KBMessage> socket() const { return KBMessage::shared(); }
    std::string aliceToken() const;

    // ---- Bob and the host, raw ----
    // A POST with the client's headers as `token`'s user; the parsed reply
    // (null when the reply is not JSON).
    devhost::Json call(const std::string& token, const std::string& path,
                       const devhost::Json& body) const;
    // The same wrapped as {"d": d}, as Bob.
    devhost::Json bob(const std::string& path, const devhost::Json& d) const;
    // Bob sends a message; the reply.
    devhost::Json bobSends(const std::string& room, const std::string& type,
                           const std::string& msg) const;
    // Bob uploads a message file into `room`; its file key ("" on failure).
    std::string bobUploads(const std::string& room, const std::string& type,
                           const std::string& bytes, const std::string& fileName,
                           const std::string& mime) const;
    // Opens a push socket for `token`'s user.
    std::unique_ptr<devhost::testing::WsClient> openSocket(const std::string& token) const;
    // The next text frame on `ws` parsed, skipping pongs; null on time-out.
    static devhost::Json nextFrame(devhost::testing::WsClient& ws, int timeoutMs = 5000);
    // A test control of the host; the parsed reply.
    devhost::Json control(const std::string& path, const devhost::Json& body) const;
    // Requests the host logged for `path` (query cut off), oldest first.
    std::vector<devhost::LogEntry> requestLog(const std::string& path);
    // The host's open push sockets ("/__dev/ws/sessions").
    devhost::Json wsSessions() const;

    // ---- the database ----
    // Waits (real time, main loop running) until the row is stored.
    Ref<KBMsgListItemModel> waitForRow(const std::string& room, const std::string& msgId,
                                       double seconds = 10);
    // The stored messages of a room, oldest row first.
    std::vector<Ref<KBMsgListItemModel>> rows(const std::string& room);
    // The columns of a table, read with SQLite directly from the file.
    std::vector<Column> columns(const std::string& table) const;

    // Every captured log text, all levels.
    std::vector<std::string> logTexts() const;

    platform::testing::Harness harness_;
    kits::testing::LogCapture logs_;
    std::optional<ScopedEnv> hostEnv_, resourcesEnv_, randomEnv_;
    std::unique_ptr<devhost::Server> server_;
    std::string bobToken_;
};

}  // namespace chate2e
