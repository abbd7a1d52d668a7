/*
 * Brings up a loopback host and the chat engine for one test, then lets the test act on either
 * side and read what was stored. SetUp depends on its order: the host must be listening before its
 * port can go into the environment, and that comes before the engine starts and Alice signs in.
 * Alice's requests are asynchronous, so their completions land in an Outcome that await polls,
 * while Bob's go straight over HTTP or a raw socket. The host is stopped in the destructor, after
 * TearDown has closed Alice's socket.
 */
#include "tests/e2e/chat/ChatE2EFixture.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Login/KBLoginkeyRequest.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"

namespace chate2e {

using devhost::Json;
using platform::testing::waitFor;

// The ids, the password and random_header repeat literals used elsewhere: kRandom, kAlice, kBob,
// kCarol, kGroup, kAlicePassword and the "M000000001" in signInAlice. Change them together, or
// sign-in and the id checks fail.
devhost::Json seed() {
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "strict": false},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "chat-pass-1", "user_name": "Alice"},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "chat-pass-2", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "password": "chat-pass-3", "user_name": "Carol"}
    ],
    "friends": [{"a": "10000001", "b": "10000002", "a_alias": "老鲍"},
                {"a": "10000002", "b": "10000003"}],
    "groups": [{"group_id": "2000000001", "group_no": "600001", "group_name": "开发群",
                "members": [{"user_id": "10000001", "role": "1", "member_alias": "群主爱丽丝"},
                            {"user_id": "10000002", "role": "3", "member_alias": "鲍组员"},
                            {"user_id": "10000003", "role": "2", "member_alias": "卡管理"}]}]
  })");
}

// Keeps the name pointer without copying it, so the name must outlive this object; string literals
// and static constants do.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. A
    // variable that was unset leaves saved_ empty, so the destructor removes it instead of
    // restoring an empty string.
    if (const char* v = std::getenv(name)) saved_ = v;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        ::setenv(name_, saved_->c_str(), 1);
    else
        ::unsetenv(name_);
}

// GoogleTest finds this overload through the namespace and uses it in failure messages; a text
// primary key named id prints as "id text pk1".
void PrintTo(const Column& c, std::ostream* os) {
    *os << c.name << " " << c.type << " pk" << c.primaryKeyPosition;
}

namespace {

// One completion's outcome, shared with the closure so a late completion
// never writes into a finished test's stack.
struct Outcome {
    std::atomic<int> calls{0};
    Ref<VSAResult> result;
    RXCompletion completion() {
        return [this](const Ref<VSAResult>& r) {
            // The result is stored before the count rises, because await takes a non-zero count as
            // proof that the result can be read.
            result = r;
            ++calls;
        };
    }
};

// A time-out records a non-fatal failure and still returns, normally with a null result, so
// callers must test the pointer before using it.
Ref<VSAResult> await(const std::shared_ptr<Outcome>& outcome) {
    EXPECT_TRUE(waitFor([&] { return outcome->calls > 0; })) << "no completion";
    return outcome->result;
}

std::map<std::string, std::string> apiHeaders(const std::string& token,
                                              const std::string& type = "application/json") {
    std::map<std::string, std::string> h{{"random", kRandom}, {"Content-Type", type}};
    // An empty token leaves the header out altogether, which makes the request one without a
    // session.
    if (!token.empty()) h["pAuthorization"] = token;
    return h;
}

}  // namespace

void ChatsTab::onReceiveMessage(const Ref<NSObject>& message) {
    received.push_back(message);
    sync();
}

void ChatsTab::sync() {
    // Counted before the request is posted, so finished cannot overtake started even if the
    // completion runs at once.
    ++counts_->started;
    // The closure holds its own reference to the counts, so a completion arriving after the tab is
    // destroyed still has somewhere to write.
    auto counts = counts_;
    KBChatSync::syncUnread([counts](bool) { ++counts->finished; });
}

// Both counts are read afresh at each check, so a synchronisation started during the wait extends
// it. With none started, 0 equals 0 and it succeeds immediately.
bool ChatsTab::settle(double seconds) const {
    auto counts = counts_;
    return waitFor([counts] { return counts->finished == counts->started; }, seconds);
}

// Runs before SetUp, so these settings are in place when the engine starts. harness_ is declared
// ahead of the ScopedEnv members: its home exists here, and the variables are restored before it
// is destroyed.
ChatE2ETest::ChatE2ETest() {
    const std::string resources = harness_.home() + "/chat-e2e-resources";
    std::filesystem::create_directories(resources);
    // An empty bundle folder: the transport's settings come from the
    // environment, so nothing secret sits in a file the test did not make.
    resourcesEnv_.emplace("PHONECLIENT_RESOURCES", resources);
    randomEnv_.emplace(RXTransportSettings::kRandomEnv, kRandom);
}

ChatE2ETest::~ChatE2ETest() {
    // server_ is null when the host failed to start, since the failed assertion leaves SetUp early
    // but the fixture is still destroyed.
    if (server_) server_->stop();
}

void ChatE2ETest::SetUp() {
    devhost::ServerOptions options;
    options.seed = seed();
    options.controls = true;
    std::string error;
    server_ = devhost::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    // Possible only now, because apiHost needs the port of the running server.
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
    // What the app does at launch, before anyone signs in.
    KBChatEngine::start();
    // Confirms that the shared configuration took up this test's port; a value left from an
    // earlier host would send every later request to the wrong place.
    ASSERT_EQ(AppConfig::shared()->apiHost(), apiHost());

    // Bob gets his token straight from the host, without the login requests, so the engine's
    // single shared session stays free for Alice.
    auto made = control("/__dev/session", Json{{"user_id", kBob}});
    bobToken_ = made.value("token", "");
    ASSERT_FALSE(bobToken_.empty()) << made.dump();

    ASSERT_TRUE(signInAlice());
    ASSERT_TRUE(connectAlice());
}

// Closes the client side while the host is still running, then drains the main loop so that work
// queued by the close does not run into the next test.
void ChatE2ETest::TearDown() {
    KBMessage::shared()->webSocketClose();
    platform::testing::runUntilIdle();
}

std::string ChatE2ETest::apiHost() const {
    return "http://127.0.0.1:" + std::to_string(server_->port());
}

std::string ChatE2ETest::aliceToken() const {
    return RXLogonSingleton::shared()->token().value_or("");
}

// Three requests in a fixed order: the key feeds the login digest, and the login provides the
// session for the profile request. The first failure is recorded and ends the sequence with false.
bool ChatE2ETest::signInAlice() {
    auto keyRequest = alloc<KBLoginkeyRequest>();
    keyRequest->zvid = "M000000001";
    auto keyOutcome = std::make_shared<Outcome>();
    keyRequest->fetch(keyOutcome->completion());
    auto keyResult = await(keyOutcome);
    auto keyModel = keyResult ? vsa_cast<KBLoginkeyModel>(keyResult->value()) : nullptr;
    if (!keyModel || !keyModel->key) {
        ADD_FAILURE() << "no login key";
        return false;
    }
    auto params = alloc<KBLoginParams>();
    params->zvid = "M000000001";
    params->key = *keyModel->key;
    // The digest must be made from the same key that is sent in params->key, and from the same
    // account number.
    params->hash = KBLoginRequest::hashForLoginKey(*keyModel->key, kAlicePassword, "M000000001");
    auto loginOutcome = std::make_shared<Outcome>();
    alloc<KBLoginRequest>()->post(params->toDictionary(), loginOutcome->completion());
    auto login = await(loginOutcome);
    // A reply without an error is not enough: the token is read from the shared session, so this
    // also proves that the login stored it there.
    if (!login || login->error() || aliceToken().empty()) {
        ADD_FAILURE() << "login failed: " << (login ? login->description() : "none");
        return false;
    }

    // The app keeps the server's own profile and account number after sign-in.
    auto profileOutcome = std::make_shared<Outcome>();
    alloc<KBAccountGetReuqest>()->post(nullptr, profileOutcome->completion());
    auto profile = await(profileOutcome);
    auto me = profile ? vsa_cast<KBAccountGetModel>(profile->value()) : nullptr;
    // Comparing the id catches a profile that belongs to another account, not just a missing one.
    if (!me || me->user_id != kAlice) {
        ADD_FAILURE() << "no profile";
        return false;
    }
    RXLogonSingleton::shared()->setZv_id(me->zv_id);
    RXLogonSingleton::shared()->setUserModel(me);
    return true;
}

// Needs a completed sign-in, because the token becomes part of the channel URL.
bool ChatE2ETest::connectAlice() {
    auto message =
        KBMessage::setupKBMessageForChannel(KBMessage::channelURL(apiHost(), aliceToken()));
    message->connectServer();
    return waitFor([&] { return message->socketStatus() == 1; });
}

Json ChatE2ETest::call(const std::string& token, const std::string& path, const Json& body) const {
    auto r =
        devhost::testing::TestClient(port()).send("POST", path, body.dump(), apiHeaders(token));
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
    // The final false makes malformed text show in the returned value instead of throwing, so a
    // test can inspect a bad reply.
    return Json::parse(r.body, nullptr, false);
}

Json ChatE2ETest::bob(const std::string& path, const Json& d) const {
    return call(bobToken_, path, Json{{"d", d}});
}

Json ChatE2ETest::bobSends(const std::string& room, const std::string& type,
                           const std::string& msg) const {
    // Static, so the number keeps rising across tests in the same process and no two sends share a
    // uuid. The first send to kAliceBob uses "ios" + "1000000110000002" + "1767225600001".
    static std::atomic<int> serial{0};
    const std::string uuid = "ios" + room + std::to_string(1767225600000 + ++serial);
    return bob("/api/srvc/v2/msgSend",
               Json{{"msg_type", type}, {"msg", msg}, {"chatroom", room}, {"uuid", uuid}});
}

std::string ChatE2ETest::bobUploads(const std::string& room, const std::string& type,
                                    const std::string& bytes, const std::string& fileName,
                                    const std::string& mime) const {
    // The boundary must not occur inside the uploaded bytes, or the body would be split in the
    // wrong place.
    const std::string b = "Boundary+E2E0123";
    std::string body;
    // The map sorts its keys, so the owner part is written before the type part, and the file part
    // follows both.
    for (const auto& [k, v] : std::map<std::string, std::string>{{"type", type}, {"owner", room}})
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v +
                "\r\n";
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
            "\"\r\nContent-Type: " + mime + "\r\n\r\n" + bytes + "\r\n";
    body += "--" + b + "--\r\n";
    auto headers = apiHeaders(bobToken_, "multipart/form-data; boundary=" + b);
    auto r = devhost::testing::TestClient(port()).send("POST", "/api/file/v2/put", body, headers);
    auto reply = Json::parse(r.body, nullptr, false);
    // The object test comes first because value() throws on anything that is not an object.
    if (!reply.is_object() || reply.value("s", "") != "1") {
        ADD_FAILURE() << "upload refused: " << r.status << " " << r.body;
        return {};
    }
    return reply["d"].value("file_key", "");
}

std::unique_ptr<devhost::testing::WsClient> ChatE2ETest::openSocket(
    const std::string& token) const {
    auto ws = std::make_unique<devhost::testing::WsClient>(port(), "/ws/v3?token=" + token);
    // 101 is the HTTP status for a completed WebSocket upgrade. A refusal is recorded as a
    // failure, but the client is still returned.
    EXPECT_EQ(ws->status(), 101);
    return ws;
}

Json ChatE2ETest::nextFrame(devhost::testing::WsClient& ws, int timeoutMs) {
    for (;;) {
        // The time-out starts again after a pong, so the total wait can exceed timeoutMs. Any
        // event other than a pong or a frame, such as a close, also ends in null.
        auto e = ws.next(timeoutMs);
        if (e.kind == devhost::testing::WsEvent::Kind::Pong) continue;
        if (e.kind != devhost::testing::WsEvent::Kind::Frame) return nullptr;
        return Json::parse(e.text, nullptr, false);
    }
}

Json ChatE2ETest::control(const std::string& path, const Json& body) const {
    auto r = devhost::testing::TestClient(port()).send("POST", path, body.dump());
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
    return Json::parse(r.body, nullptr, false);
}

std::vector<devhost::LogEntry> ChatE2ETest::requestLog(const std::string& path) {
    std::vector<devhost::LogEntry> out;
    server_->withState([&](devhost::State& st) {
        for (const auto& e : st.requests) {
            // Without a '?' find returns npos and substr keeps the whole target; "/ws/v3?token=x"
            // becomes "/ws/v3". An empty path selects every request.
            const std::string target = e.target.substr(0, e.target.find('?'));
            if (path.empty() || target == path) out.push_back(e);
        }
    });
    return out;
}

Json ChatE2ETest::wsSessions() const {
    auto r = devhost::testing::TestClient(port()).send("GET", "/__dev/ws/sessions");
    auto reply = Json::parse(r.body, nullptr, false);
    // Anything unexpected becomes an empty array, so callers can take its size or loop over it
    // without checking.
    return reply.is_object() && reply.contains("sessions") ? reply["sessions"] : Json::array();
}

Ref<KBMsgListItemModel> ChatE2ETest::waitForRow(const std::string& room, const std::string& msgId,
                                                double seconds) {
    auto conversation = KBMSGConversation::conversationWithTarget(room);
    Ref<KBMsgListItemModel> row;
    (void)waitFor(  // a time-out shows as a null row
        [&] {
            row = conversation->loadMessageWithId(msgId);
            return row != nullptr;
        },
        seconds);
    return row;
}

std::vector<Ref<KBMsgListItemModel>> ChatE2ETest::rows(const std::string& room) {
    std::vector<Ref<KBMsgListItemModel>> out;
    auto store = chat::store::BGStore::shared();
    // A room's messages live in their own table, for example "BG_2000000001" for kGroup. Records
    // of another type are left out by the cast.
    for (auto& r : store->query("BG_" + room, KBMsgListItemModel::classInfo()))
        if (auto m = std::dynamic_pointer_cast<KBMsgListItemModel>(r.record)) out.push_back(m);
    return out;
}

std::vector<Column> ChatE2ETest::columns(const std::string& table) const {
    std::vector<Column> out;
    sqlite3* db = nullptr;
    // A separate read-only connection shows the schema as it is in the file, independent of the
    // store's own view, and cannot alter it.
    if (sqlite3_open_v2(chat::store::BGStore::defaultPath().c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open the database";
        // SQLite usually hands back a handle even when opening fails, so it has to be closed here
        // too; closing null does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "PRAGMA table_info(\"" + table + "\")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        // An unknown table gives no rows rather than an error, so the result is then empty.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Column c;
            c.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const unsigned char* type = sqlite3_column_text(stmt, 2);
            c.type = type ? reinterpret_cast<const char*>(type) : "";
            // tolower is undefined for negative values, hence the cast to unsigned char first.
            for (char& ch : c.type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            // Zero means the column is not in the primary key; otherwise it is the position within
            // the key, counted from 1.
            c.primaryKeyPosition = sqlite3_column_int(stmt, 5);
            out.push_back(std::move(c));
        }
    }
    // The statement has to go before the connection, since sqlite3_close refuses while one is
    // open. Finalising null after a failed prepare is harmless.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::vector<std::string> ChatE2ETest::logTexts() const {
    std::vector<std::string> out;
    for (const auto& m : logs_.messages()) out.push_back(m.text);
    return out;
}

}  // namespace chate2e
