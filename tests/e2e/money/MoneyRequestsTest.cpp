// The money model's requests through the real HTTP layer against the local
// service host: limits, the envelope and its outcomes, opening, transfers,
// the record id guard, and no secret in any log line.
#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "devhost/Util.h"
#include "modules/money/Model/KBAllowTransRequest.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Model/KBSendTrans.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// The private room id is the two members' ids written one after the other, 10000001 then 10000002.
// A room for another pair has to be built the same way, as the Alice and Carol room in the switch
// test is.
constexpr const char* kAlice = "10000001";
constexpr const char* kBob = "10000002";
constexpr const char* kRoomAB = "1000000110000002";
constexpr const char* kGroup = "2000000001";

// Wallets and limits are seeded as yuan, while the helpers and models below count in cents:
// "1000.00" is read back as 100000 and maxAmount 200 as 20000. Carol is the one user with red
// packets switched off, and she stays out of the group. The expected figures in the tests derive
// from these values, so a change here has to be carried into them.
devhost::Json moneySeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789",
      "money": {"red": {"maxAmount": 200, "dayLimitCount": 50, "dayLimitAmount": 5000}}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice",
       "wallet": {"balance": "1000.00"}, "pay": {"account": "alice", "pin": "123456"}},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "e2e-pass-2", "user_name": "Bob",
       "wallet": {"balance": "50.00"}, "pay": {"account": "bob", "pin": "654321"}},
      {"user_id": "10000003", "zv_id": "M000000003", "password": "e2e-pass-3", "user_name": "Carol",
       "wallet": {"balance": "10.00"}, "privacy": {"is_allow_red": "0"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}, {"a": "10000001", "b": "10000003"}],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}]
  })");
}

class MoneyE2ETest : public HttpE2ETest {
  protected:
    void SetUp() override {
        HttpE2ETest::SetUp();
        // The seed goes in before the sign-in, because the login needs Alice's account to exist on
        // the host. A false result from load means the seed was accepted.
        server_->withState([](devhost::State& st) { ASSERT_FALSE(st.load(moneySeed())); });
        auto login = signIn("M000000001", kPassword);
        ASSERT_TRUE(login && !login->error());
    }

    // Acts as another user of the host from here on.
    void actAs(const std::string& userId) {
        // Swaps the client's session token and nothing else. Envelopes built by privateRed still
        // name Alice as the sender, and balances are still read straight from the host.
        RXLogonSingleton::shared()->setToken(hostSession(userId));
    }

    // Read from the host's own state rather than through a request, so the figure does not depend
    // on the client code under test or on whose session is active.
    int64_t balance(const std::string& user) {
        int64_t cents = 0;
        server_->withState([&](devhost::State& st) { cents = st.money.wallets[user].balance; });
        return cents;
    }
    int64_t totalMoney() {
        int64_t cents = 0;
        server_->withState([&](devhost::State& st) { cents = st.money.totalMoney(); });
        return cents;
    }

    // Builds an envelope from Alice to Bob with the amount as yuan text, so "8.8" stands for 880
    // cents. Tests change single fields afterwards, as the transfer test does with transfer and
    // receiverName.
    KBMoneyEnvelopeInput privateRed(const std::string& amount) {
        KBMoneyEnvelopeInput in;
        in.amount = amount;
        in.chatMode = 1;
        in.chatRoom = kRoomAB;
        in.ownId = kAlice;
        in.ownName = "Alice";
        in.receiverId = kBob;
        in.wishingRemark = "周末快乐";
        // Raised before use, so each envelope of a test carries its own value even when the
        // amounts are equal, as with the seven envelopes of 1 yuan in the outcome table.
        in.nowMs = ++uuid_;
        return in;
    }

    // Returns the raw result and leaves its reading to kb_moneySendResult. The defaults are
    // Alice's seeded pay account and pin; passing another pin gives another digest, which is how
    // the wrong-pin row gets refused.
    Ref<VSAResult> send(const KBMoneyEnvelopeInput& in, const std::string& account = "alice",
                        const std::string& pin = "123456") {
        auto env = kb_moneyEnvelope(in, kb_payDigest(account, pin));
        EXPECT_TRUE(env);
        auto outcome = std::make_shared<Outcome>();
        alloc<KBSendTrans>()->post(*env, outcome->completion());
        return await(*outcome);
    }

    // Reply has to be named by the caller, while Request is deduced from the argument. The result
    // comes back uncast, so a test can print its description when the cast to Reply gives null.
    template <class Reply, class Request>
    Ref<VSAResult> fetch(const Ref<Request>& request) {
        auto outcome = std::make_shared<Outcome>();
        kb_fetchMoney<Reply>(request, outcome->completion());
        return await(*outcome);
    }

    // Request appears in no parameter and must be named at the call. The reply is the general site
    // response, whose data a test feeds into the model it expects, and it is null when await
    // brings no result.
    template <class Request>
    Ref<VSAExternSiteResponse> postForm(JsonValue params) {
        auto outcome = std::make_shared<Outcome>();
        kb_postMoney<Request>(std::move(params), outcome->completion());
        auto result = await(*outcome);
        return result ? vsa_cast<VSAExternSiteResponse>(result->value()) : nullptr;
    }

    // Takes the id from the newest message the host stored in the room. The room must already hold
    // a message, so call this right after an accepted send and before anything else is posted
    // there.
    std::string lastRecordOf(const std::string& room) {
        std::string id;
        server_->withState([&](devhost::State& st) {
            const auto& messages = st.findRoom(room)->messages;
            id = devhost::Json::parse(messages.back().msg).value("id", "");
        });
        return id;
    }

    // Each test runs on a fresh fixture object, so the count starts again from this value every
    // time.
    int64_t uuid_ = 1700000000000;
};

TEST_F(MoneyE2ETest, LimitsArriveInCentsAndComplete) {
    auto request = alloc<KBQueryConfigurationInformation>();
    request->type = "2";
    auto result = fetch<KBQueryConfigModel>(request);
    auto reply = vsa_cast<KBQueryConfigModel>(result->value());
    ASSERT_TRUE(reply) << result->description();
    ASSERT_TRUE(kb_moneySucceeded(reply.get()));
    auto data = reply->dataModel();
    EXPECT_TRUE(data.complete());
    EXPECT_EQ(data.amount, 100000);
    // The seeded limit of 200 yuan, in cents like the balance above it.
    EXPECT_EQ(data.maxAmount, 20000);
    // Plain text drops the empty decimals: 100000 cents read "1000", not "1000.00".
    EXPECT_EQ(kb_moneyPlain(*data.amount), "1000");
}

// A private red packet from the envelope to the receiver's open: the money
// leaves one wallet once and arrives in the other once.
TEST_F(MoneyE2ETest, PrivateRedPacketSentOpenedAndTracked) {
    // Taken before the send and compared after the open. In between, the 880 cents have left
    // Alice's wallet and not yet reached Bob's, so the two wallets alone would not add up.
    const int64_t total = totalMoney();
    auto sent = kb_moneySendResult(send(privateRed("8.8")));
    ASSERT_EQ(sent.outcome, KBMoneySendOutcome::Accepted) << sent.message;
    EXPECT_EQ(balance(kAlice), 100000 - 880);
    const std::string id = lastRecordOf(kRoomAB);
    ASSERT_TRUE(kb_moneyRecordIdUsable(id)) << id;

    // The switch comes before the query and the open, which both have to run in the receiver's
    // session.
    actAs(kBob);
    auto state = alloc<KBQueryPersonaRedEnvelopeCircumstance>();
    state->recordId = id;
    auto before =
        vsa_cast<KBQueryTransfConfigModel>(fetch<KBQueryTransfConfigModel>(state)->value());
    ASSERT_TRUE(before);
    // State 1 is the packet as sent and still unopened; the transfer test sees state 2 once its
    // record is accepted.
    EXPECT_EQ(before->dataModel().state, 1);
    EXPECT_EQ(before->dataModel().sendMuid, kAlice);

    // The open sends the sender as "muid" and, with no receiver yet, the own id as "muidTarget".
    auto opened = postForm<KBOpenPersonaRedEnvelope>(JsonValue{
        {"recordId", id}, {"muidTarget", kBob}, {"muid", kAlice}, {"vantrelNickname", "Bob"}});
    ASSERT_TRUE(kb_moneySucceeded(opened.get()));
    EXPECT_EQ(KBQueryTransfConfigDataModel::from(opened->data).amount, 880);
    EXPECT_EQ(balance(kBob), 5000 + 880);
    // Equal totals show that the open moved the 880 cents without creating or losing any, which
    // the two balance checks alone would not tell about other wallets.
    EXPECT_EQ(totalMoney(), total);

    auto detail = alloc<KBQueryReceiveRedEnvelope>();
    detail->recordId = id;
    detail->pageNum = 1;
    detail->pageSize = 10;
    auto page = vsa_cast<KBQueryReceiveRedEnvelopeModel>(
        fetch<KBQueryReceiveRedEnvelopeModel>(detail)->value());
    ASSERT_TRUE(page);
    auto data = page->dataModel();
    EXPECT_EQ(data.amountTotal, 880);
    ASSERT_EQ(data.rows.size(), 1u);
    EXPECT_EQ(data.rows[0].muid, kBob);
    EXPECT_EQ(data.rows[0].userName, "Bob");

    // The received list of today (host and client share the host's UTC dates here).
    auto received = alloc<KBQueryFrontReceiveRedEnvelopeByUserid>();
    // The range is wide enough to hold whatever day the test runs on.
    received->startTime = "2000-01-01";
    received->endTime = "2099-12-31";
    received->pageNum = 1;
    received->pageSize = 10;
    auto list = vsa_cast<KBQueryFrontReceiveRedEnvelopeByUseridModel>(
        fetch<KBQueryFrontReceiveRedEnvelopeByUseridModel>(received)->value());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dataModel().total, 1);
    EXPECT_EQ(list->dataModel().totalAmount, 880);
    // This list names the sender of each packet, whereas the detail page above names the one who
    // opened it.
    EXPECT_EQ(list->dataModel().rows.at(0).userName, "Alice");
}

TEST_F(MoneyE2ETest, TransferAcceptedByItsReceiverOnly) {
    KBMoneyEnvelopeInput in = privateRed("12.5");
    in.transfer = true;
    in.receiverName = "Bob";
    ASSERT_EQ(kb_moneySendResult(send(in)).outcome, KBMoneySendOutcome::Accepted);
    const std::string id = lastRecordOf(kRoomAB);
    // The ids in the form stay the same for every call, so what differs between the first two
    // updates is the session token alone. The payer's refusal therefore comes from who is signed
    // in, not from what the form claims.
    auto update = [&](const std::string& status) {
        return postForm<KBQueryUpdateTransfere>(JsonValue{
            {"recordId", id}, {"status", status}, {"muid", kBob}, {"muidTarget", kAlice}});
    };
    // The payer's own session cannot accept it.
    auto byPayer = update("1");
    ASSERT_TRUE(byPayer);
    EXPECT_FALSE(kb_moneySucceeded(byPayer.get()));
    actAs(kBob);
    auto accepted = update("1");
    ASSERT_TRUE(kb_moneySucceeded(accepted.get())) << accepted->msg.value_or("");
    EXPECT_EQ(KBQueryTransfConfigDataModel::from(accepted->data).state, 2);
    // Bob's 5000 cents plus the 1250 of "12.5".
    EXPECT_EQ(balance(kBob), 5000 + 1250);
    // A second answer to a settled transfer is turned down with the host's text, which says that
    // the transfer has already been handled.
    auto again = update("2");
    EXPECT_EQ(again->msg, "该转账已处理");
    const auto log = requestLog("/api/v1/transfer/updateTransfer");
    // The two refused updates are counted along with the accepted one, so it was the host that
    // refused them and not a check in the client.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].contentType, "application/x-www-form-urlencoded");
}

// What a posted envelope's result means: accepted, refused with the host's
// text, never sent, or unknown; and what the host did meanwhile.
TEST_F(MoneyE2ETest, OutcomeTable) {
    // Unknown appears with a debit of 100 and with a debit of 0. A caller that gets it cannot tell
    // whether the money has left, so it must not be treated as a refusal.
    struct Case {
        const char* name;
        std::optional<devhost::Json> fault;
        std::string pin;
        KBMoneySendOutcome outcome;
        int64_t debit;  // cents the host took
        const char* message;
    } cases[] = {
        {"accepted", std::nullopt, "123456", KBMoneySendOutcome::Accepted, 100, "success"},
        {"wrong pin", std::nullopt, "000000", KBMoneySendOutcome::Refused, 0, "支付密码错误"},
        {"reply lost after the host acted", devhost::Json{{"drop", "after_handler"}}, "123456",
         KBMoneySendOutcome::Unknown, 100, ""},
        {"connection dropped before", devhost::Json{{"drop", "before_reply"}}, "123456",
         KBMoneySendOutcome::Unknown, 0, ""},
        {"reply without s", devhost::Json{{"reply", {{"m", "x"}}}}, "123456",
         KBMoneySendOutcome::Unknown, 0, ""},
        {"reply not JSON", devhost::Json{{"raw_body", "<html>"}}, "123456",
         KBMoneySendOutcome::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        if (c.fault) fault("POST", "/api/platform/trans/v2", *c.fault);
        // Taken anew for each row because earlier rows really spend: the accepted one and the lost
        // reply leave 99800 cents of the 100000.
        const int64_t before = balance(kAlice);
        const size_t posts = requestLog("/api/platform/trans/v2").size();
        auto result = kb_moneySendResult(send(privateRed("1"), "alice", c.pin));
        // One envelope reached the host: nothing resent it behind the caller's back.
        EXPECT_EQ(requestLog("/api/platform/trans/v2").size() - posts, 1u) << c.name;
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(before - balance(kAlice), c.debit) << c.name;
    }
    // Nothing listens on the port: the request never left.
    hostEnv_.reset();
    // Done after the table, whose rows all need to reach the running host.
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, "http://127.0.0.1:1");
    auto refused = kb_moneySendResult(send(privateRed("1")));
    // A refused connection proves that no byte of the envelope went out, so this can be told apart
    // from Unknown, where the host may have acted.
    EXPECT_EQ(refused.outcome, KBMoneySendOutcome::NotSent);
}

TEST_F(MoneyE2ETest, UnusableRecordIdsSendNothingAndOthersTravelEncoded) {
    // Both ids are stopped in the client, for the query as well as for the form post. The caller
    // still gets an ordinary refusal with code "0" and a text, so it needs no separate path for
    // this case.
    for (const char* id : {"", "##RECORDID##"}) {
        auto request = alloc<KBQueryTransferCircumstance>();
        request->recordId = id;
        auto outcome = std::make_shared<Outcome>();
        kb_fetchMoney<KBQueryTransfConfigModel>(request, outcome->completion());
        EXPECT_EQ(outcome->calls, 0);  // never before the next main-loop turn
        auto reply = vsa_cast<KBQueryTransfConfigModel>(await(*outcome)->value());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, "0");
        EXPECT_EQ(reply->msg, "数据异常 请检查");
        auto form = postForm<KBOpenRedEnvelope>(JsonValue{{"recordId", id}, {"muid", kAlice}});
        ASSERT_TRUE(form);
        EXPECT_EQ(form->msg, "数据异常 请检查");
    }
    // The empty logs prove that the replies above were made locally.
    EXPECT_TRUE(requestLog("/api/v1/transfer/queryTransferCircumstance").empty());
    EXPECT_TRUE(requestLog("/api/v1/transfer/openRedEnvelope").empty());

    // An id holding "&" and "#" arrives whole: the host looks up exactly it.
    auto request = alloc<KBQueryTransferCircumstance>();
    // Unencoded, "&" would start a second parameter and "#" would cut off the rest, leaving the
    // host with "R1". Encoded, "&" becomes %26, "=" %3D and "#" %23.
    request->recordId = "R1&x=2#3";
    auto reply =
        vsa_cast<KBQueryTransfConfigModel>(fetch<KBQueryTransfConfigModel>(request)->value());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->msg, "记录不存在");
    auto log = requestLog("/api/v1/transfer/queryTransferCircumstance");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].target.find("recordId=R1%26x%3D2%233"), std::string::npos) << log[0].target;
    auto form =
        postForm<KBSnatchRedEnvelope>(JsonValue{{"recordId", "R1&x=2#3"}, {"muid", kAlice}});
    EXPECT_EQ(form->msg, "记录不存在");
}

TEST_F(MoneyE2ETest, NoLogLineHoldsThePinTheAccountOrTheDigest) {
    const std::string account = "alice", pin = "123456";
    ASSERT_EQ(kb_moneySendResult(send(privateRed("2"), account, pin)).outcome,
              KBMoneySendOutcome::Accepted);
    // The second send loses its reply, so the log lines written for a failed request are searched
    // along with those of a successful one.
    fault("POST", "/api/platform/trans/v2", devhost::Json{{"drop", "after_handler"}});
    send(privateRed("3"), account, pin);
    // Computed again from the same account and pin, which must give the very text that the
    // envelopes carried for the search to mean anything.
    const std::string digest = kb_payDigest(account, pin);
    for (const std::string& line : logTexts()) {
        EXPECT_EQ(line.find(digest), std::string::npos) << line;
        EXPECT_EQ(line.find(devhost::md5hex(pin)), std::string::npos) << line;
        EXPECT_EQ(line.find("safetyPassword"), std::string::npos) << line;
    }
    // The host's own record of the posts is held to the same rule as the log lines.
    for (const auto& e : requestLog("/api/platform/trans/v2"))
        EXPECT_EQ(e.body.dump().find(digest), std::string::npos);
}

TEST_F(MoneyE2ETest, AllowTransAnswersBothSidesSwitches) {
    // The second and third rows ask about the same room, Alice with Carol, and get different
    // answers: Carol's switch closes red packets and leaves transfers open. The group has Alice
    // and Bob as members, so no closed switch is involved there.
    struct Case {
        std::string room;
        KBMoneyEntry entry;
        bool group;
        KBMoneyEntryAction action;
    } cases[] = {
        {kRoomAB, KBMoneyEntry::RedPacket, false, KBMoneyEntryAction::Open},
        {"1000000110000003", KBMoneyEntry::RedPacket, false, KBMoneyEntryAction::OtherOff},
        {"1000000110000003", KBMoneyEntry::Transfer, false, KBMoneyEntryAction::Open},
        {kGroup, KBMoneyEntry::RedPacket, true, KBMoneyEntryAction::Open},
    };
    for (const Case& c : cases) {
        auto outcome = std::make_shared<Outcome>();
        // The request names just the room. Which entry is meant, and whether the room is a group,
        // is applied afterwards by kb_moneyEntryDecision to the reply.
        alloc<KBAllowTransRequest>()->post(JsonValue{{"chatroom", c.room}}, outcome->completion());
        auto result = await(*outcome);
        auto reply = vsa_cast<KBAllowTransData>(result->value());
        ASSERT_TRUE(reply) << result->description();
        EXPECT_EQ(kb_moneyEntryDecision(reply.get(), c.entry, c.group).action, c.action) << c.room;
    }
}

}  // namespace
}  // namespace e2e
