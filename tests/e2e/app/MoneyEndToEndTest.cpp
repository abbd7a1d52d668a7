// Red packets and transfers in the app a person runs: the run command's
// headless mode against the local service host on a small seed of its own,
// driven only through the control socket. The host's other users act
// through its puppet control, and every balance is read both where the app
// shows it and in the host's dump: no money is created, lost or shown as
// moved when it did not move.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app/SpawnedApp.h"

namespace moneye2e {

namespace fs = std::filesystem;
using platform::testing::testOutputPath;

constexpr const char* kDave = "10000004";
constexpr const char* kEve = "10000005";
constexpr const char* kFrank = "10000006";
constexpr const char* kGrace = "10000007";
constexpr const char* kGroup = "2000000002";
constexpr const char* kOpenGroupPath = "/api/v1/transfer/openRedEnvelope";
constexpr const char* kEveRoom = "1000000410000005";
constexpr const char* kFrankRoom = "1000000410000006";
constexpr const char* kEnvelopePath = "/api/platform/trans/v2";
// md5hex(account + md5hex("123456")) for the seed's pay accounts.
constexpr const char* kEveDigest = "d1625996639b5b1859c9d7de75f2cc04";
constexpr const char* kDaveDigest = "ce8d76a4ca45709dda40567fe3785a29";
constexpr const char* kFrankDigest = "13df7e971117efb41179b30de61b9da1";
constexpr const char* kUnknownRed = "网络异常，红包可能已发出，请在聊天中查看，勿重复发送";

// The red card's open button at 375 × 667: the card sits at (35.5, 100).
const JsonValue kOpenButton = {188, 417.5};
// Its close button under the card.
const JsonValue kCloseCard = {187.5, 571};

// Dave with two friends, each of whom has written once so the chat list
// shows their rooms; every wallet and pay account the scenarios use.
JsonValue smallSeed() {
    return JsonValue::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "strict": false, "timezone": "UTC",
      "random_seed": 7,
      "money": {"red": {"maxAmount": 200, "dayLimitCount": 50, "dayLimitAmount": 5000},
                "transfer": {"maxAmount": 50000, "dayLimitCount": 50, "dayLimitAmount": 100000},
                "red_ttl_ms": 43200000, "transfer_ttl_ms": 86400000,
                "receive_detail_amount": "own_or_total"}},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "test-only-4",
       "user_name": "Dave", "wallet": {"balance": "1000.00"},
       "pay": {"account": "dave", "pin": "123456"}},
      {"user_id": "10000005", "zv_id": "M000000005", "password": "test-only-5",
       "user_name": "Eve", "wallet": {"balance": "800.00"},
       "pay": {"account": "eve", "pin": "123456"}},
      {"user_id": "10000006", "zv_id": "M000000006", "password": "test-only-6",
       "user_name": "Frank", "wallet": {"balance": "500.00"},
       "pay": {"account": "frank", "pin": "123456"}},
      {"user_id": "10000007", "zv_id": "M000000007", "password": "test-only-7",
       "user_name": "Grace", "wallet": {"balance": "300.00"},
       "pay": {"account": "grace", "pin": "123456"}},
      {"user_id": "10000008", "zv_id": "M000000008", "password": "test-only-8",
       "user_name": "Heidi", "privacy": {"is_allow_red": "0"}, "wallet": {"balance": "200.00"},
       "pay": {"account": "heidi", "pin": "123456"}}
    ],
    "groups": [{"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
                "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "3"},
                            {"user_id": "10000006", "role": "3"}, {"user_id": "10000007", "role": "3", "member_alias": "阿G"}]}],
    "friends": [{"a": "10000004", "b": "10000005"}, {"a": "10000004", "b": "10000006"},
                {"a": "10000004", "b": "10000008"}],
    "messages": [
      {"private": ["10000004", "10000005"], "sender": "10000005", "msg": "在吗", "age_ms": 60000},
      {"private": ["10000004", "10000006"], "sender": "10000006", "msg": "你好", "age_ms": 50000},
      {"chatroom": "2000000002", "sender": "10000005", "msg": "出发了", "age_ms": 40000},
      {"private": ["10000004", "10000008"], "sender": "10000008", "msg": "早", "age_ms": 30000}
    ]
  })");
}

// The case that shows what a person meets with the default seed.
constexpr const char* kDefaultSeedCase = "TheDefaultSeedShowsDaveHisPacketsTransfersAndReceipts";

class MoneyEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    JsonValue seed() const override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (info && std::string(info->name()) == kDefaultSeedCase) return JsonValue();
        return smallSeed();
    }
    void SetUp() override { start(); }
    void start() {
        startApp();
        if (HasFatalFailure()) return;
        signIn();
    }

    bool showsSoon(const std::string& text, double seconds = 10) {
        return platform::testing::waitFor([&] { return shows(text); }, seconds);
    }
    // A person's tap: after the slide of whatever just opened.
    void tap(const std::string& text) {
        settle();
        drive({{"cmd", "tap"}, {"text", text}});
    }
    // The money screens' own bar: its back button at the left.
    void tapBarBack() {
        settle();
        drive({{"cmd", "tap"}, {"point", {25, 42}}});
        settle();
    }
    // The front-most view showing `text`: a box's button above the screen's
    // own button of the same title.
    void tapFront(const std::string& text) {
        auto r = client_->command(JsonValue{{"cmd", "find"}, {"text", text}});
        const size_t n = r.value("views", JsonValue::array()).size();
        ASSERT_GT(n, 0u) << text;
        settle();
        drive({{"cmd", "tap"}, {"text", text}, {"index", n - 1}});
    }
    void typeInto(const std::string& placeholder, const std::string& text) {
        tap(placeholder);
        type(text);
    }
    // Opens the friend's room from the chat list.
    void openChat(const std::string& name) {
        waitFor(name);
        tap(name);
        drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
        turns();
        settle();
    }
    // Scrolls the open chat back until `text` shows (a money bubble with
    // later pictures under it). A pull at the top pages older history in,
    // and on a loaded machine the page can land after the next pull has
    // already bounced back, so it pulls until the bubble shows, up to a
    // bound well above what an idle machine needs.
    void scrollChatTo(const std::string& text) {
        settle();
        for (int i = 0; i < 20 && !shows(text); ++i) {
            drive({{"cmd", "swipe"}, {"from", {187, 260}}, {"to", {187, 460}}, {"seconds", 0.4}});
            settle();
        }
        if (!shows(text)) screenshot("money_e2e_scroll_missed.png");
        ASSERT_TRUE(shows(text)) << text;
    }
    // The bar's "more" panel, then one of its tiles (375 × 667).
    void moreTile(const std::string& tile) {
        settle();
        drive({{"cmd", "tap"}, {"point", {29, 641}}});
        waitFor("照片视频");
        tap(tile);
    }
    // The pay popup takes the PIN as typed; the account prompt follows.
    void pay(const std::string& pin, const std::string& account) {
        type(pin);
        waitFor("请输入账号名");
        settle();
        tapFront("请输入账号名");  // the prompt's field under its message
        type(account);
        screenshot("money_e2e_account_prompt.png");
        tapFront("确定");
    }
    // The red packet screen of the open chat: amount, confirm.
    void sendRedPacket(const std::string& amount) {
        moreTile("红包");
        waitFor("发红包");
        waitFor("可提现金额 1000元", 20);
        settle();
        typeInto("0.00", amount);
        tap("确认");
    }

    // The host's money section.
    int64_t balance(const std::string& user) {
        const JsonValue d = dump();
        return d["money"]["wallets"][user].value("balance", int64_t(-1));
    }
    int64_t totalMoney() { return dump()["money"].value("total", int64_t(-1)); }
    // The ids of the host's records `sender` made of `kind`, oldest first.
    std::vector<std::string> records(const std::string& sender, const std::string& kind) {
        std::vector<std::string> ids;
        const JsonValue d = dump();
        for (const auto& [id, r] : d["money"]["records"].items())
            if (r.value("sender", "") == sender && r.value("kind", "") == kind) ids.push_back(id);
        return ids;
    }
    // The messages of a room carrying `msgType`.
    size_t messagesOf(const std::string& room, const std::string& msgType) {
        const JsonValue d = dump();
        size_t n = 0;
        for (const auto& m : d["seed"].value("messages", JsonValue::array())) {
            const auto priv = m.value("private", JsonValue::array());
            const std::string r = priv.size() == 2
                                      ? priv[0].get<std::string>() + priv[1].get<std::string>()
                                      : m.value("chatroom", "");
            n += r == room && m.value("msg_type", "") == msgType;
        }
        return n;
    }
    // How many requests the app made to `path`.
    size_t requests(const std::string& path) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/requests?path=" + path);
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object()) return 0;
        return body.value("requests", JsonValue::array()).size();
    }
    void fault(const JsonValue& rule) {
        auto r = devhost::testing::TestClient(port_).send("POST", "/__dev/fault", rule.dump());
        ASSERT_TRUE(r.ok && r.status == 200) << r.error << " " << r.body;
    }
    // Runs the host's real handler as `user`; its reply.
    JsonValue as(const std::string& user, const std::string& method, const std::string& path,
                 const JsonValue& args) {
        JsonValue body{{"user_id", user}, {"method", method}, {"path", path}};
        if (method == "GET")
            body["query"] = args;
        else if (path == kEnvelopePath)
            body["body"] = args;
        else
            body["form"] = args;
        auto r = devhost::testing::TestClient(port_).send("POST", "/__dev/as", body.dump());
        EXPECT_TRUE(r.ok && r.status == 200) << r.error << " " << r.body;
        const auto reply = JsonValue::parse(r.body, nullptr, false);
        return reply.is_object() ? reply.value("reply", JsonValue()) : JsonValue();
    }
    // A friend's private red packet or transfer to Dave, as the friend's
    // own client would post it.
    std::string friendSendsRedPacket(const std::string& from, const std::string& digest,
                                     const std::string& room, const std::string& amount,
                                     const std::string& uuid) {
        JsonValue third{{"amount", amount},       {"wishingRemark", "周末快乐"},
                        {"muid", from},           {"muidTarget", kDave},
                        {"vantrelNickname", "x"}, {"safetyPassword", digest}};
        JsonValue content{{"remark", "周末快乐"}, {"id", "##RECORDID##"}, {"user_id", from}};
        JsonValue push{
            {"msg_type", "red"}, {"chatroom", room}, {"uuid", uuid}, {"msg", content.dump()}};
        const JsonValue reply =
            as(from, "POST", kEnvelopePath,
               JsonValue{{"p", "/v1/transfer/sendPersonalRedEnvelope"},
                         {"d", JsonValue{{"third", third}, {"msgPush", push}}}});
        EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
        return reply.value("d", JsonValue::object()).value("recordId", "");
    }
    // Eve's lucky red packet of `total` in `num` shares into the group.
    std::string eveSendsLuckyPacket(const std::string& total, const std::string& num) {
        JsonValue third{{"amount", total}, {"wishingRemark", "出发红包"},
                        {"muid", kEve},    {"safetyPassword", kEveDigest},
                        {"num", num},      {"type", "2"}};
        JsonValue content{{"remark", "出发红包"},
                          {"id", "##RECORDID##"},
                          {"user_id", kEve},
                          {"num", num},
                          {"type", "2"}};
        JsonValue push{
            {"msg_type", "red"}, {"chatroom", kGroup}, {"uuid", "77"}, {"msg", content.dump()}};
        const JsonValue reply =
            as(kEve, "POST", kEnvelopePath,
               JsonValue{{"p", "/v1/transfer/sendRedEnvelopeExternal"},
                         {"d", JsonValue{{"third", third}, {"msgPush", push}}}});
        EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
        return reply.value("d", JsonValue::object()).value("recordId", "");
    }
    JsonValue memberOpens(const std::string& user, const std::string& id) {
        return as(user, "POST", kOpenGroupPath,
                  {{"recordId", id}, {"muid", user}, {"vantrelNickname", "x"}});
    }
    size_t count(const std::string& text) {
        auto r = client_->command(JsonValue{{"cmd", "find"}, {"text", text}});
        return r.value("views", JsonValue::array()).size();
    }
    size_t countClass(const std::string& className) {
        auto r = client_->command(JsonValue{{"cmd", "find"}, {"className", className}});
        return r.value("views", JsonValue::array()).size();
    }
    // Dave's own transfer to Frank from a second device.
    JsonValue daveTransfersElsewhere(const std::string& amount) {
        JsonValue third{{"amount", amount},     {"openUserName", "Frank"},
                        {"remark", ""},         {"muid", kDave},
                        {"muidTarget", kFrank}, {"safetyPassword", kDaveDigest}};
        JsonValue content{{"p", "transfer"},      {"id", "##RECORDID##"}, {"muid", kDave},
                          {"muidTarget", kFrank}, {"amount", amount},     {"remark", ""},
                          {"state", "1"}};
        JsonValue push{{"msg_type", "transfer"}, {"chatroom", kFrankRoom}, {"msg", content.dump()}};
        return as(kDave, "POST", kEnvelopePath,
                  JsonValue{{"p", "/v1/transfer/sendTransfer"},
                            {"d", JsonValue{{"third", third}, {"msgPush", push}}}});
    }
    std::string friendSendsTransfer(const std::string& from, const std::string& digest,
                                    const std::string& room, const std::string& amount) {
        JsonValue third{{"amount", amount}, {"openUserName", "Dave"}, {"remark", ""},
                        {"muid", from},     {"muidTarget", kDave},    {"safetyPassword", digest}};
        JsonValue content{{"p", "transfer"},     {"id", "##RECORDID##"}, {"muid", from},
                          {"muidTarget", kDave}, {"amount", amount},     {"remark", ""},
                          {"state", "1"}};
        JsonValue push{{"msg_type", "transfer"}, {"chatroom", room}, {"msg", content.dump()}};
        const JsonValue reply =
            as(from, "POST", kEnvelopePath,
               JsonValue{{"p", "/v1/transfer/sendTransfer"},
                         {"d", JsonValue{{"third", third}, {"msgPush", push}}}});
        EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
        return reply.value("d", JsonValue::object()).value("recordId", "");
    }
};

TEST_F(MoneyEndToEndTest, APrivateRedPacketIsPaidOnceOpenedByTheFriendAndTracked) {
    const int64_t total = totalMoney();
    openChat("Eve");
    moreTile("红包");
    waitFor("可提现金额 1000元");
    settle();
    typeInto("0.00", "8.8");
    // A double tap on confirm opens one popup and posts one envelope.
    tap("确认");
    client_->command(JsonValue{{"cmd", "tap"}, {"text", "确认"}});
    waitFor("密码为 6 位数字");
    settle();
    EXPECT_EQ(countClass("KBInputAlertView"), 1u) << "one pay popup";
    pay("123456", "dave");
    waitFor("查看红包");
    EXPECT_FALSE(shows("发红包")) << "the screen closed";
    EXPECT_EQ(requests(kEnvelopePath), 1u);
    EXPECT_EQ(balance(kDave), 100000 - 880);
    EXPECT_EQ(messagesOf(kEveRoom, "red"), 1u);
    // Reopened, the screen shows the balance the host now holds.
    moreTile("红包");
    waitFor("可提现金额 991.2元");
    settle();
    screenshot("money_e2e_send_reopened_balance.png");
    tap("取消");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();

    const auto ids = records(kDave, "private");
    ASSERT_EQ(ids.size(), 1u);
    const JsonValue opened = as(kEve, "POST", "/api/v1/transfer/openPersonaRedEnvelope",
                                {{"recordId", ids[0]}, {"muidTarget", kEve}, {"muid", kDave}});
    EXPECT_EQ(opened.value("code", ""), "1") << opened.dump();
    EXPECT_EQ(balance(kEve), 80000 + 880);

    tap("查看红包");
    waitFor("已领取");
    waitFor("查看领取详情");
    screenshot("money_e2e_private_taken_card.png");
    tap("查看领取详情");
    waitFor("红包金额8.80元");
    EXPECT_TRUE(showsSoon("Eve"));
    screenshot("money_e2e_receivers_private_taken.png");
    tap("红包记录");
    waitFor("收到的红包");
    EXPECT_EQ(totalMoney(), total) << "nothing created or lost";
}

TEST_F(MoneyEndToEndTest, AnIncomingPrivateRedPacketIsOpenedOnceAndCounted) {
    openChat("Eve");
    const std::string id = friendSendsRedPacket(kEve, kEveDigest, kEveRoom, "5.20", "1");
    ASSERT_FALSE(id.empty());
    waitFor("查看红包");
    tap("查看红包");
    waitFor("Eve的红包");
    settle();  // the card slides in
    screenshot("money_e2e_incoming_card.png");
    // The host answers two seconds late: a double tap on the open button
    // while the button spins sends one open.
    fault({{"match", {{"path", "/api/v1/transfer/openPersonaRedEnvelope"}}},
           {"count", 1},
           {"action", {{"delay_ms", 2000}}}});
    drive({{"cmd", "tap"}, {"point", kOpenButton}});
    client_->command(JsonValue{{"cmd", "tap"}, {"point", kOpenButton}});
    ::usleep(400 * 1000);  // a picture of the spin under way, not a wait
    screenshot("money_e2e_card_spinning.png");
    waitFor("5.20元");
    EXPECT_EQ(requests("/api/v1/transfer/openPersonaRedEnvelope"), 1u);
    EXPECT_EQ(balance(kDave), 100000 + 520);
    EXPECT_EQ(balance(kEve), 80000 - 520);
    screenshot("money_e2e_incoming_opened.png");
    waitFor("查看领取详情");
    tap("查看领取详情");
    waitFor("红包记录");
    tap("红包记录");
    waitFor("收到的红包");
    drive({{"cmd", "wait"}, {"textContains", "收到1个红包"}, {"timeout", 20}});
    drive({{"cmd", "wait"}, {"textContains", "5.20"}, {"timeout", 20}});
    screenshot("money_e2e_received_list.png");
}

TEST_F(MoneyEndToEndTest, ATransferToAFriendWaitsAndShowsWhenHeAccepts) {
    openChat("Frank");
    moreTile("转账");
    drive({{"cmd", "wait"}, {"className", "UITextField"}, {"timeout", 20}});
    settle();
    drive({{"cmd", "tap"}, {"className", "UITextField"}, {"index", 0}});
    type("12.5");
    tap("确认");
    pay("123456", "dave");
    waitFor("¥ 12.50");
    EXPECT_EQ(requests(kEnvelopePath), 1u);
    EXPECT_EQ(balance(kDave), 100000 - 1250);
    tap("¥ 12.50");
    waitFor("待Frank确认");
    screenshot("money_e2e_transfer_waiting.png");
    const auto ids = records(kDave, "transfer");
    ASSERT_EQ(ids.size(), 1u);
    const JsonValue accepted =
        as(kFrank, "POST", "/api/v1/transfer/updateTransfer",
           {{"recordId", ids[0]}, {"status", "1"}, {"muid", kFrank}, {"muidTarget", kDave}});
    EXPECT_EQ(accepted.value("code", ""), "1") << accepted.dump();
    EXPECT_EQ(balance(kFrank), 50000 + 1250);
    tapBarBack();
    tap("¥ 12.50");
    waitFor("Frank已收钱");
    drive({{"cmd", "wait"}, {"textContains", "收钱时间："}, {"timeout", 10}});
    screenshot("money_e2e_transfer_received.png");
}

TEST_F(MoneyEndToEndTest, AnIncomingTransferIsAcceptedOnceByTheReceiver) {
    openChat("Frank");
    ASSERT_FALSE(friendSendsTransfer(kFrank, kFrankDigest, kFrankRoom, "7").empty());
    waitFor("¥ 7.00");
    tap("¥ 7.00");
    waitFor("确认收款");
    screenshot("money_e2e_transfer_to_accept.png");
    // A double tap sends one update.
    tap("确认收款");
    client_->command(JsonValue{{"cmd", "tap"}, {"text", "确认收款"}});
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    EXPECT_EQ(requests("/api/v1/transfer/updateTransfer"), 1u);
    EXPECT_EQ(balance(kDave), 100000 + 700);
    EXPECT_EQ(balance(kFrank), 50000 - 700);
    tap("¥ 7.00");
    waitFor("已确认");
    settle();
    screenshot("money_e2e_transfer_confirmed.png");
}

TEST_F(MoneyEndToEndTest, AnIncomingTransferIsReturnedOnlyAfterTheConfirmation) {
    openChat("Frank");
    ASSERT_FALSE(friendSendsTransfer(kFrank, kFrankDigest, kFrankRoom, "9").empty());
    waitFor("¥ 9.00");
    tap("¥ 9.00");
    waitFor("立即退还");
    tap("立即退还");
    waitFor("确认退还该笔转账?");
    tapFront("取消");
    turns();
    EXPECT_EQ(requests("/api/v1/transfer/updateTransfer"), 0u) << "the box's 取消 sends nothing";
    tap("立即退还");
    waitFor("确认退还该笔转账?");
    tapFront("确认");
    (void)platform::testing::waitFor([&] { return balance(kFrank) == 50000; }, 20);
    EXPECT_EQ(balance(kFrank), 50000);
    EXPECT_EQ(balance(kDave), 100000);
    EXPECT_EQ(requests("/api/v1/transfer/updateTransfer"), 1u);
    tap("¥ 9.00");
    waitFor("已退还");
}

TEST_F(MoneyEndToEndTest, AWrongPinIsRefusedAndTheRetrySendsOnce) {
    openChat("Eve");
    sendRedPacket("3");
    pay("654321", "dave");
    waitFor("支付密码错误");
    EXPECT_TRUE(shows("发红包")) << "the screen stays";
    EXPECT_EQ(balance(kDave), 100000);
    tap("确认");
    pay("123456", "dave");
    waitFor("查看红包");
    EXPECT_EQ(requests(kEnvelopePath), 2u);
    EXPECT_EQ(balance(kDave), 100000 - 300);
    EXPECT_EQ(messagesOf(kEveRoom, "red"), 1u);
}

TEST_F(MoneyEndToEndTest, AStaleBalanceGetsTheHostsRefusalAndMovesNothing) {
    openChat("Eve");
    moreTile("红包");
    waitFor("可提现金额 1000元");
    // Dave spends from a second device while this screen is open.
    const JsonValue spent = daveTransfersElsewhere("999");
    ASSERT_EQ(spent.value("s", ""), "1") << spent.dump();
    const int64_t left = balance(kDave);
    settle();
    typeInto("0.00", "8.8");
    tap("确认");
    pay("123456", "dave");
    waitFor("余额不足");
    EXPECT_EQ(balance(kDave), left);
    EXPECT_EQ(messagesOf(kEveRoom, "red"), 0u);
}

TEST_F(MoneyEndToEndTest, ALostReplyAfterTheHostPaidShowsTheUnknownOutcomeAndPaysOnce) {
    openChat("Eve");
    fault({{"match", {{"path", kEnvelopePath}}},
           {"count", 1},
           {"action", {{"drop", "after_handler"}}}});
    sendRedPacket("6");
    pay("123456", "dave");
    waitFor(kUnknownRed, 40);
    screenshot("money_e2e_unknown_outcome.png");
    tapFront("确认");
    waitFor("查看红包");
    EXPECT_FALSE(shows("发红包")) << "the box's button closed the screen";
    EXPECT_EQ(requests(kEnvelopePath), 1u) << "never resent by itself";
    EXPECT_EQ(balance(kDave), 100000 - 600);
    EXPECT_EQ(messagesOf(kEveRoom, "red"), 1u);
}

TEST_F(MoneyEndToEndTest, AConnectionDroppedBeforeTheHostActedShowsTheBoxAndMovesNothing) {
    openChat("Eve");
    fault({{"match", {{"path", kEnvelopePath}}},
           {"count", 1},
           {"action", {{"drop", "before_reply"}}}});
    sendRedPacket("6");
    pay("123456", "dave");
    waitFor(kUnknownRed, 40);
    tapFront("确认");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    turns();
    EXPECT_EQ(balance(kDave), 100000);
    EXPECT_EQ(messagesOf(kEveRoom, "red"), 0u);
    EXPECT_FALSE(shows("查看红包"));
}

TEST_F(MoneyEndToEndTest, AGroupShareWhoseOpenReplyWasLostIsShownOnceOnTheRetry) {
    openChat("周末徒步");
    const std::string id = eveSendsLuckyPacket("10", "3");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(memberOpens(kFrank, id).value("code", ""), "1");
    waitFor("查看红包");
    tap("查看红包");
    waitFor("Eve的红包");
    settle();
    screenshot("money_e2e_group_card_open_button.png");
    // The host takes the share but the reply never comes back.
    fault({{"match", {{"path", kOpenGroupPath}}},
           {"count", 1},
           {"action", {{"drop", "after_handler"}}}});
    // (A dropped reply fails at once and puts the still button back, so a
    // second tap here would be a new, allowed open: one tap.)
    drive({{"cmd", "tap"}, {"point", kOpenButton}});
    ASSERT_TRUE(platform::testing::waitFor([&] { return requests(kOpenGroupPath) >= 1; }, 20));
    ::usleep(500 * 1000);
    ASSERT_EQ(requests(kOpenGroupPath), 1u);
    const int64_t share = balance(kDave) - 100000;
    ASSERT_GT(share, 0);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%lld.%02lld元", (long long)(share / 100),
                  (long long)(share % 100));
    ::usleep(1500 * 1000);  // the lost reply lands; the button is put back
    EXPECT_FALSE(shows(shown)) << "nothing shown for an open without a reply";
    screenshot("money_e2e_group_open_lost.png");
    // The retry answers the share already taken: shown once, paid once.
    drive({{"cmd", "tap"}, {"point", kOpenButton}});
    waitFor(shown);
    EXPECT_EQ(balance(kDave), 100000 + share);
    EXPECT_EQ(requests(kOpenGroupPath), 2u);
    screenshot("money_e2e_group_opened.png");
    // A second tap on the same packet shows his share again, from the
    // receive detail, and takes nothing more.
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    EXPECT_FALSE(shows(shown));
    tap("查看红包");
    waitFor(shown);
    settle();
    screenshot("money_e2e_group_second_tap.png");
    EXPECT_TRUE(shows("查看领取详情"));
    EXPECT_EQ(requests(kOpenGroupPath), 2u);
    EXPECT_EQ(balance(kDave), 100000 + share);

    // Grace takes the last share: the receivers list crowns exactly one.
    EXPECT_EQ(memberOpens(kGrace, id).value("code", ""), "1");
    tap("查看领取详情");
    waitFor("手气最佳");
    EXPECT_EQ(count("手气最佳"), 1u);
    drive({{"cmd", "wait"}, {"textContains", "已领取3/3个"}, {"timeout", 10}});
    settle();
    screenshot("money_e2e_group_receivers_crown.png");
    EXPECT_EQ(dump()["money"]["records"][id].value("held", int64_t(-1)), 0);
}

TEST_F(MoneyEndToEndTest, ARedPacketWhoseIdWasNeverFilledInAsksTheHostNothing) {
    openChat("Eve");
    auto r = devhost::testing::TestClient(port_).send(
        "POST", "/__dev/message",
        JsonValue{
            {"private", {kDave, kEve}},
            {"sender", kEve},
            {"msg_type", "red"},
            {"msg",
             JsonValue{{"remark", "周末快乐"}, {"id", "##RECORDID##"}, {"user_id", kEve}}.dump()}}
            .dump());
    ASSERT_TRUE(r.ok && r.status == 200) << r.body;
    waitFor("查看红包");
    tap("查看红包");
    waitFor("数据异常 请检查");
    turns();
    EXPECT_EQ(requests("/api/v1/transfer/queryPersonaRedEnvelopeCircumstance"), 0u);
    EXPECT_EQ(requests("/api/v1/transfer/openPersonaRedEnvelope"), 0u);
}

TEST_F(MoneyEndToEndTest, AnExpiredPacketShowsTheTwelveHourTextAndTheMoneyIsBack) {
    openChat("Eve");
    sendRedPacket("4");
    pay("123456", "dave");
    waitFor("查看红包");
    EXPECT_EQ(balance(kDave), 100000 - 400);
    const auto ids = records(kDave, "private");
    ASSERT_EQ(ids.size(), 1u);
    auto r = devhost::testing::TestClient(port_).send(
        "POST", "/__dev/clock", JsonValue{{"advance_ms", 13LL * 3600 * 1000}}.dump());
    ASSERT_TRUE(r.ok && r.status == 200) << r.body;
    const JsonValue late = as(kEve, "POST", "/api/v1/transfer/openPersonaRedEnvelope",
                              {{"recordId", ids[0]}, {"muidTarget", kEve}, {"muid", kDave}});
    EXPECT_NE(late.value("code", ""), "1") << late.dump();
    EXPECT_EQ(balance(kEve), 80000);
    EXPECT_EQ(balance(kDave), 100000) << "the untaken packet went back";
    tap("查看红包");
    waitFor("该红包已超过12小时,如已领取可在余额中查看");
    settle();
    screenshot("money_e2e_expired_card.png");
}

// Console logging on: every line the app writes reaches its error stream.
class MoneyLogEndToEndTest : public MoneyEndToEndTest {
  protected:
    void SetUp() override {
        ::setenv("PHONECLIENT_LOG", "console", 1);
        start();
    }
    void TearDown() override {
        ::unsetenv("PHONECLIENT_LOG");
        MoneyEndToEndTest::TearDown();
    }
};

TEST_F(MoneyLogEndToEndTest, NoLogHoldsThePinTheAccountOrTheDigest) {
    openChat("Eve");
    sendRedPacket("2");
    pay("123456", "dave");
    waitFor("查看红包");
    EXPECT_EQ(balance(kDave), 100000 - 200);
    client_.reset();
    ASSERT_EQ(::kill(run_->pid(), SIGTERM), 0);
    EXPECT_EQ(run_->wait(), 0);
    std::string logs = run_->errors();
    ASSERT_FALSE(logs.empty()) << "the console log was captured";
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        logs.append(std::istreambuf_iterator<char>(in), {});
    }
    const char* secrets[] = {"123456", "dave", "ce8d76a4ca45709dda40567fe3785a29",
                             "e10adc3949ba59abbe56e057f20f883e", "safetyPassword"};
    for (const char* secret : secrets) EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST_F(MoneyEndToEndTest, AGroupNormalPacketDebitsItsTotalAndListsEveryTakerWithoutACrown) {
    openChat("周末徒步");
    moreTile("红包");
    waitFor("可提现金额 1000元");
    settle();
    typeInto("0.00", "2.5");
    typeInto("填写个数", "3");
    tap("确认");
    waitFor("¥ 7.50");
    screenshot("money_e2e_group_pay_popup.png");
    pay("123456", "dave");
    waitFor("查看红包");
    EXPECT_EQ(balance(kDave), 100000 - 750) << "2.5 × 3 debited once";
    const auto ids = records(kDave, "normal");
    ASSERT_EQ(ids.size(), 1u);

    // Before all are taken his own card has neither open button nor link.
    tap("查看红包");
    waitFor("我的红包");
    settle();
    EXPECT_FALSE(shows("查看领取详情"));
    screenshot("money_e2e_group_own_card.png");
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    for (const char* member : {kEve, kFrank, kGrace})
        EXPECT_EQ(memberOpens(member, ids[0]).value("code", ""), "1") << member;
    EXPECT_EQ(balance(kEve), 80000 + 250);

    tap("查看红包");
    waitFor("查看领取详情");
    tap("查看领取详情");
    drive({{"cmd", "wait"}, {"text", "已领取3/3个,共7.50元"}, {"timeout", 20}});
    settle();
    EXPECT_EQ(count("手气最佳"), 0u);
    EXPECT_EQ(count("2.50元"), 3u);
    screenshot("money_e2e_group_normal_receivers.png");
}

TEST_F(MoneyEndToEndTest, AWaitingTransferGoesBackToThePayerAfterADay) {
    openChat("Frank");
    const JsonValue sent = daveTransfersElsewhere("3");
    ASSERT_EQ(sent.value("s", ""), "1") << sent.dump();
    waitFor("¥ 3.00");
    EXPECT_EQ(balance(kDave), 100000 - 300);
    auto r = devhost::testing::TestClient(port_).send(
        "POST", "/__dev/clock", JsonValue{{"advance_ms", 25LL * 3600 * 1000}}.dump());
    ASSERT_TRUE(r.ok && r.status == 200) << r.body;
    EXPECT_EQ(balance(kDave), 100000);
    EXPECT_EQ(balance(kFrank), 50000);
    tap("¥ 3.00");
    waitFor("Frank已退还");
    settle();
    screenshot("money_e2e_transfer_expired.png");
}

TEST_F(MoneyEndToEndTest, AFriendWhoSwitchedRedPacketsOffIsNamedBeforeAnythingIsTyped) {
    openChat("Heidi");
    moreTile("红包");
    waitFor("对方已设置关闭红包功能");
    turns();
    EXPECT_FALSE(shows("发红包"));
    EXPECT_EQ(requests(kEnvelopePath), 0u);
}

TEST_F(MoneyEndToEndTest, ALimitsReplyWithoutItsMaximumClosesTheScreenWithoutABalance) {
    openChat("Eve");
    fault({{"match", {{"path", "/api/v1/transfer/queryConfigurationInformation"}}},
           {"count", 1},
           {"action",
            {{"reply",
              {{"code", "1"},
               {"data",
                {{"amount", 1000},
                 {"dayLimitCount", 50},
                 {"dayLimitSendCount", 0},
                 {"dayLimitAmount", 5000},
                 {"dayLimitSendAmount", 0}}}}}}}});
    moreTile("红包");
    waitFor("数据异常 请检查");
    EXPECT_FALSE(shows("可提现金额 1000元")) << "no balance from a reply that does not hold";
    ASSERT_TRUE(platform::testing::waitFor([&] { return !shows("发红包"); }, 10))
        << "the screen closed";
    EXPECT_EQ(requests(kEnvelopePath), 0u);
}

// Receivers pages the client cannot trust: each shows without a crash.
TEST_F(MoneyEndToEndTest, HostileReceiversPagesShowWithoutACrash) {
    openChat("Eve");
    const std::string id = friendSendsRedPacket(kEve, kEveDigest, kEveRoom, "1.50", "9");
    ASSERT_FALSE(id.empty());
    waitFor("查看红包");
    tap("查看红包");
    waitFor("Eve的红包");
    settle();
    drive({{"cmd", "tap"}, {"point", kOpenButton}});
    waitFor("1.50元");
    const std::string longName(10000, 'W');
    const JsonValue pages[] = {
        {{"code", "1"},
         {"data",
          {{"numTotal", 1},
           {"receiveNum", 1},
           {"amountTotal", 1.5},
           {"state", "text"},
           {"rows", {{"muid", kDave}, {"userName", "x"}}}}}},
        {{"code", "1"},
         {"data",
          {{"numTotal", 2},
           {"receiveNum", 2},
           {"amountTotal", 1e20},
           {"rows",
            {{{"muid", kDave}, {"userName", longName}, {"amount", -5}, {"luckiest", "yes"}},
             {{"muid", "../../x?y=1&z#"}, {"userName", longName}, {"amount", 1e300}}}}}}}};
    fault({{"match", {{"path", "/api/v1/transfer/queryReceiveRedEnvelope"}}},
           {"count", 1},
           {"action", {{"reply", pages[0]}}}});
    tap("查看领取详情");
    waitFor("佐维红包");
    settle();
    screenshot("money_e2e_receivers_rows_object.png");
    tapBarBack();
    fault({{"match", {{"path", "/api/v1/transfer/queryReceiveRedEnvelope"}}},
           {"count", 1},
           {"action", {{"reply", pages[1]}}}});
    if (!shows("查看领取详情")) {
        tap("查看红包");
        waitFor("查看领取详情");
    }
    tap("查看领取详情");
    waitFor("佐维红包");
    settle();
    screenshot("money_e2e_receivers_long_name.png");
    // A share below zero or too large to be money reads as missing.
    EXPECT_FALSE(shows("-5.00元"));
    EXPECT_EQ(count("0.00元"), 2u);
    // Still alive and answering.
    EXPECT_TRUE(shows("佐维红包"));
    EXPECT_EQ(balance(kDave), 100000 + 150);
}

// The owner of a group pays one member: the chooser names her by her group
// alias, which the transfer screen shows and sends as the receiver's name;
// only the payer and the receiver may see or settle it, and she accepts.
TEST_F(MoneyEndToEndTest, AGroupTransferGoesToTheChosenMemberAndOnlySheCanSettleIt) {
    openChat("周末徒步");
    moreTile("私人转账");
    waitFor("选择群成员");
    waitFor("阿G");
    settle();
    screenshot("money_e2e_group_transfer_chooser.png");
    tap("阿G");
    drive({{"cmd", "wait"}, {"className", "UITextField"}, {"timeout", 20}});
    waitFor("阿G");  // the receiver's name on the transfer screen
    settle();
    drive({{"cmd", "tap"}, {"className", "UITextField"}, {"index", 0}});
    type("12");
    tap("确认");
    pay("123456", "dave");
    waitFor("¥ 12.00");
    // The payer's bubble names her by the member list's name for her (the
    // payer's remark, else her nickname), although this first visit after
    // sign-in found no members stored yet.
    EXPECT_TRUE(showsSoon("转账给Grace"));
    EXPECT_FALSE(shows("转账给" + std::string(kGrace)));
    EXPECT_EQ(requests(kEnvelopePath), 1u);
    EXPECT_EQ(balance(kDave), 100000 - 1200);
    screenshot("money_e2e_group_transfer_sent.png");

    const auto ids = records(kDave, "transfer");
    ASSERT_EQ(ids.size(), 1u);
    const JsonValue record = dump()["money"]["records"][ids[0]];
    EXPECT_EQ(record.value("receiver", ""), kGrace) << record.dump();
    // Eve and Frank, members of the same group, neither see nor settle it.
    for (const char* other : {kEve, kFrank}) {
        SCOPED_TRACE(other);
        const JsonValue seen =
            as(other, "GET", "/api/v1/transfer/queryTransferCircumstance", {{"recordId", ids[0]}});
        EXPECT_NE(seen.value("code", ""), "1") << seen.dump();
        const JsonValue taken =
            as(other, "POST", "/api/v1/transfer/updateTransfer",
               {{"recordId", ids[0]}, {"status", "1"}, {"muid", other}, {"muidTarget", kDave}});
        EXPECT_NE(taken.value("code", ""), "1") << taken.dump();
    }
    EXPECT_EQ(balance(kEve), 80000);
    EXPECT_EQ(balance(kFrank), 50000);
    const JsonValue hers =
        as(kGrace, "GET", "/api/v1/transfer/queryTransferCircumstance", {{"recordId", ids[0]}});
    EXPECT_EQ(hers.value("code", ""), "1") << hers.dump();
    const JsonValue accepted =
        as(kGrace, "POST", "/api/v1/transfer/updateTransfer",
           {{"recordId", ids[0]}, {"status", "1"}, {"muid", kGrace}, {"muidTarget", kDave}});
    EXPECT_EQ(accepted.value("code", ""), "1") << accepted.dump();
    EXPECT_EQ(balance(kGrace), 30000 + 1200);
    EXPECT_EQ(balance(kDave), 100000 - 1200);

    // In a group the state screen has no title line; the receive time shows.
    tap("¥ 12.00");
    drive({{"cmd", "wait"}, {"textContains", "收钱时间："}, {"timeout", 20}});
    settle();
    EXPECT_FALSE(shows("确认收款"));
    screenshot("money_e2e_group_transfer_accepted.png");
}

// What a person sees signed in with the shipped seed: Eve's unopened packet
// (and the same packet once the host's clock passes its 12 hours), Frank's
// waiting transfer with the receiver's button, the group's partly taken
// lucky packet whose last share he opens, and his received list.
TEST_F(MoneyEndToEndTest, TheDefaultSeedShowsDaveHisPacketsTransfersAndReceipts) {
    const int64_t start = balance(kDave);
    ASSERT_EQ(start, 100000);
    const int64_t total = totalMoney();

    // Eve's room is pinned first, titled by Dave's remark once it is known.
    ASSERT_TRUE(until([&] { return shows("小E") || shows("Eve"); }, 30));
    openChat(shows("小E") ? "小E" : "Eve");
    scrollChatTo("查看红包");
    tap("查看红包");
    drive({{"cmd", "wait"}, {"textContains", "的红包"}, {"timeout", 20}});
    settle();
    screenshot("money_e2e_seeded_unopened.png");
    EXPECT_FALSE(shows("该红包已超过12小时,如已领取可在余额中查看"));
    EXPECT_FALSE(shows("查看领取详情")) << "unopened: the open button, no link";
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    // Five hours old: eight more and it has expired, the money back with Eve.
    const int64_t eve = balance(kEve);
    auto r = devhost::testing::TestClient(port_).send(
        "POST", "/__dev/clock", JsonValue{{"advance_ms", 8LL * 3600 * 1000}}.dump());
    ASSERT_TRUE(r.ok && r.status == 200) << r.body;
    EXPECT_EQ(balance(kEve), eve + 666);
    tap("查看红包");
    waitFor("该红包已超过12小时,如已领取可在余额中查看");
    settle();
    screenshot("money_e2e_seeded_expired.png");
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    drive({{"cmd", "tapBack"}});

    // Frank's transfer of 66.00 still waits for Dave (ten hours of 24).
    for (int i = 0; i < 3 && !shows("Frank"); ++i) {
        drive({{"cmd", "swipe"}, {"from", {187, 520}}, {"to", {187, 200}}, {"seconds", 0.4}});
        settle();
    }
    openChat("Frank");
    scrollChatTo("¥ 66.00");
    tap("¥ 66.00");
    waitFor("确认收款");
    EXPECT_TRUE(shows("立即退还"));
    screenshot("money_e2e_seeded_waiting_transfer.png");
    tapBarBack();
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    drive({{"cmd", "tapBack"}});
    // Back up the chats list to the rooms with the newest messages.
    const auto openRecentChat = [&](const std::string& name) {
        for (int i = 0; i < 3 && !shows(name); ++i) {
            drive({{"cmd", "swipe"}, {"from", {187, 200}}, {"to", {187, 520}}, {"seconds", 0.4}});
            settle();
        }
        openChat(name);
    };

    // Grace's transfer of 8.00 was sent back: its bubble says so.
    openRecentChat("Grace");
    waitFor("¥ 8.00");
    EXPECT_TRUE(shows("已退还"));
    drive({{"cmd", "tapBack"}});
    // Heidi's packet of 13 hours ago went back to her untaken.
    openRecentChat("Heidi");
    tap("早点休息");
    waitFor("该红包已超过12小时,如已领取可在余额中查看");
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    drive({{"cmd", "tapBack"}});
    // In the reading club Dave took the best share of Eve's 10.00 three
    // days ago: his amount on the card, the crown on one row of three.
    openRecentChat("读书会");
    tap("读书快乐");
    waitFor("4.18元");
    waitFor("查看领取详情");
    tap("查看领取详情");
    drive({{"cmd", "wait"}, {"text", "已领取3/3个,共10.00元"}, {"timeout", 20}});
    settle();
    EXPECT_EQ(count("手气最佳"), 1u);
    screenshot("money_e2e_seeded_club_receivers.png");
    tapBarBack();
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    drive({{"cmd", "tapBack"}});

    // In the group, Dave's own normal packet of two days ago, every share
    // taken: "已领取" and the link, no open button.
    openRecentChat("周末徒步");
    scrollChatTo("周末愉快");
    tap("周末愉快");
    waitFor("查看领取详情");
    EXPECT_TRUE(shows("已领取"));
    drive({{"cmd", "tap"}, {"point", kCloseCard}});
    settle();
    // Eve's lucky 20.00: Frank and Grace took two shares and the last one,
    // 6.50, is Dave's to open; it completes the packet.
    scrollChatTo("路上买水");
    tap("路上买水");
    drive({{"cmd", "wait"}, {"textContains", "的红包"}, {"timeout", 20}});
    settle();
    drive({{"cmd", "tap"}, {"point", kOpenButton}});
    waitFor("6.50元");
    EXPECT_EQ(balance(kDave), start + 650);
    screenshot("money_e2e_seeded_lucky_opened.png");
    waitFor("查看领取详情");
    tap("查看领取详情");
    drive({{"cmd", "wait"}, {"text", "已领取3/3个,共20.00元"}, {"timeout", 20}});
    EXPECT_EQ(count("手气最佳"), 1u);
    tap("红包记录");
    waitFor("收到的红包");
    // This share and the reading club's of three days ago.
    drive({{"cmd", "wait"}, {"textContains", "收到2个红包"}, {"timeout", 20}});
    drive({{"cmd", "wait"}, {"textContains", "6.50"}, {"timeout", 20}});
    drive({{"cmd", "wait"}, {"textContains", "4.18"}, {"timeout", 20}});
    settle();
    screenshot("money_e2e_seeded_received_list.png");
    EXPECT_EQ(totalMoney(), total) << "nothing created or lost";
}

}  // namespace moneye2e
