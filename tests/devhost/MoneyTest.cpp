// Red packets and transfers on the host, driven in-process through the real
// request pipeline (routing, body parsing, fault rules), so long random
// sequences run fast. The amounts are checked in cents after every step.
#include "devhost/Dump.h"
#include "devhost/Fields.h"
#include "devhost/Money.h"
#include "devhost/Server.h"
#include "devhost/Service.h"
#include "devhost/Util.h"
#include "devhost/TestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace devhost {
namespace {

// User ids here are plain digit strings of the same width, so comparing them as text gives the
// same order as comparing them as numbers. The helpers that join two ids into a room id depend on
// that.
constexpr const char* kAlice = "10000001";
constexpr const char* kBob = "10000002";
constexpr const char* kCarol = "10000003";
constexpr const char* kDan = "10000004";  // outside the group, nobody's friend
constexpr const char* kGroup = "2000000001";
// A private room's id is the smaller user id followed by the larger: 10000001 and 10000002 give
// 1000000110000002. It must equal what sendPrivateRed builds for Alice and Bob, because the tests
// look up their room under this constant.
constexpr const char* kPairAB = "1000000110000002";
// One hour in milliseconds, the unit of the host's clock. The LL suffix keeps products such as 24
// * kHour in 64 bits.
constexpr int64_t kHour = 3600LL * 1000;

// Alice and Bob friends; Alice (owner), Bob and Carol in the group; Dan a
// stranger. Every wallet and pay credential is set; the red packet limits are
// small enough to reach.
Json moneySeed() {
    // The tests lean on these numbers. red_ttl_ms is 12 hours and transfer_ttl_ms is 24 hours, so
    // one clock step can expire packets while transfers still wait. Amounts are written in yuan
    // here but held in cents once loaded: "1000.00" becomes 100000. The random_header value must
    // match the one raw() sends, and start_ms falls exactly on a UTC midnight.
    return Json::parse(R"({
    "version": 1,
    "clock": {"start_ms": 1767225600000},
    "settings": {"random_header": "a0123456789", "timezone": "UTC", "random_seed": 7,
      "money": {"red": {"maxAmount": 200, "dayLimitCount": 5, "dayLimitAmount": 300},
                "transfer": {"maxAmount": 500, "dayLimitCount": 3, "dayLimitAmount": 800},
                "red_ttl_ms": 43200000, "transfer_ttl_ms": 86400000}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice",
       "wallet": {"balance": "1000.00"}, "pay": {"account": "alice", "pin": "123456"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob",
       "wallet": {"balance": "50.00"}, "pay": {"account": "bob", "pin": "654321"}},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol",
       "wallet": {"balance": "10.00"}, "pay": {"account": "carol", "pin": "111111"}},
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dan",
       "wallet": {"balance": "20.00"}, "pay": {"account": "dan", "pin": "222222"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "groups": [{"group_id": "2000000001", "group_name": "g",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"},
                            {"user_id": "10000003", "role": "3"}]}]
  })");
}

// The account and PIN of each user, as the senders need them to compute a digest. The pairs repeat
// the pay entries of moneySeed(), so a change there has to be made here too. Lookups use at(),
// which throws for a user who is not listed.
const std::map<std::string, std::pair<std::string, std::string>> kPay = {
    {kAlice, {"alice", "123456"}},
    {kBob, {"bob", "654321"}},
    {kCarol, {"carol", "111111"}},
    {kDan, {"dan", "222222"}}};

// The pay credential is the hex MD5 of the account name followed by the hex MD5 of the PIN. The
// account goes in byte for byte, so "Alice" and "alice" give different digests for the same PIN.
std::string digestOf(const std::string& account, const std::string& pin) {
    return md5hex(account + md5hex(pin));
}

// Runs money requests against an in-memory State through Service::handle, with no socket. The
// senders build an envelope and pass through sendEnvelope, get and post build form fields, and all
// of them end in call and raw, which add the headers and a session. Tests read st_ directly to
// compare balances and messages with the replies. Each test starts from a newly loaded
// moneySeed(); a test that needs another seed, or a fresh state in a loop, calls load again.
class MoneyHost : public ::testing::Test {
  protected:
    void SetUp() override { load(moneySeed()); }

    // Replaces the state and builds a new service on it. Cached tokens come from sessions opened
    // before this load, so they are dropped and the next request opens new ones. The assertion
    // leaves only this function: a caller carries on after a failed load.
    void load(const Json& seed) {
        auto error = st_.load(seed);
        ASSERT_FALSE(error) << *error;
        service_ = std::make_unique<Service>(st_, true);
        tokens_.clear();
    }

    // Opens a session directly on the state at a user's first request and reuses its token until
    // the next load. The first request of a user therefore adds a session as a side effect, which
    // snapshot() has to allow for.
    std::string token(const std::string& user) {
        auto it = tokens_.find(user);
        if (it != tokens_.end()) return it->second;
        return tokens_[user] = st_.createSession(user, std::nullopt).token;
    }

    // Builds the request by hand, with header names in lower case, and returns the whole outcome
    // rather than just the body. An empty type leaves the content-type header out, as the GET
    // helper needs.
    Outcome raw(const std::string& user, const std::string& method, const std::string& target,
                const std::string& body, const std::string& type) {
        Request req;
        req.method = method;
        req.target = target;
        req.body = body;
        req.headers["random"] = "a0123456789";
        req.headers["pauthorization"] = token(user);
        if (!type.empty()) req.headers["content-type"] = type;
        return service_->handle(req, ServerInfo{});
    }

    // Parsing is told not to throw. A body that is not JSON, such as that of a dropped reply,
    // yields a discarded value for which is_object() is false, and the random test relies on this.
    Json call(const std::string& user, const std::string& method, const std::string& target,
              const std::string& body = "", const std::string& type = "") {
        Outcome out = raw(user, method, target, body, type);
        return Json::parse(out.reply.body, nullptr, false);
    }

    // Joins the fields in key order without percent-encoding them, so keys and values must not
    // contain characters such as "&", "=", "+" or "%". The same text serves as a query string in
    // get and as a body in post.
    static std::string form(const std::map<std::string, std::string>& fields) {
        std::string out;
        for (auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + v;
        return out;
    }

    Json get(const std::string& user, const std::string& path,
             const std::map<std::string, std::string>& query) {
        return call(user, "GET", path + "?" + form(query));
    }
    Json post(const std::string& user, const std::string& path,
              const std::map<std::string, std::string>& fields) {
        return call(user, "POST", path, form(fields), "application/x-www-form-urlencoded");
    }

    // An envelope as the client builds it.
    static Json envelope(const std::string& op, const std::string& room, Json third, Json content,
                         const std::string& uuid) {
        // Only the transfer operation announces itself as "transfer"; both red packet operations
        // use "red".
        Json push{{"msg_type", op == "/v1/transfer/sendTransfer" ? "transfer" : "red"},
                  {"chatroom", room}};
        // An empty uuid leaves the field out altogether instead of sending an empty one, which is
        // how sendTransfer uses this function.
        if (!uuid.empty()) push["uuid"] = uuid;
        // The message content travels as JSON text inside the JSON envelope, so a test that reads
        // a stored message has to parse its msg once more.
        push["msg"] = content.dump();
        return Json{{"p", op}, {"d", Json{{"third", third}, {"msgPush", push}}}};
    }

    // An empty digest means the sender's correct one, taken from kPay. A test of a wrong
    // credential passes its own digest, which is then sent as it is.
    Json sendPrivateRed(const std::string& from, const std::string& to, const std::string& amount,
                        const std::string& uuid, std::string digest = "") {
        if (digest.empty()) digest = digestOf(kPay.at(from).first, kPay.at(from).second);
        // Both directions between two users must land in the same room, hence the smaller id
        // first. Bob sending to Alice gives the same room as Alice sending to Bob.
        const std::string room = from < to ? from + to : to + from;
        Json third{{"amount", amount}, {"wishingRemark", "hi"},  {"muid", from},
                   {"muidTarget", to}, {"vantrelNickname", "x"}, {"safetyPassword", digest}};
        Json content{{"remark", "hi"}, {"id", "##RECORDID##"}, {"user_id", from}};
        return sendEnvelope(
            from, envelope("/v1/transfer/sendPersonalRedEnvelope", room, third, content, uuid));
    }

    // With type "1" the amount is what each of the num shares is worth, so the debit is amount
    // times num: "1" with num "2" costs 2.00. With type "2" the amount is the total, split into
    // num shares of varying size. The room is always kGroup.
    Json sendGroupRed(const std::string& from, const std::string& amount, const std::string& num,
                      const std::string& type, const std::string& uuid) {
        Json third{{"amount", amount},
                   {"wishingRemark", "hi"},
                   {"muid", from},
                   {"safetyPassword", digestOf(kPay.at(from).first, kPay.at(from).second)},
                   {"num", num},
                   {"type", type}};
        Json content{{"remark", "hi"},
                     {"id", "##RECORDID##"},
                     {"user_id", from},
                     {"num", num},
                     {"type", type}};
        return sendEnvelope(
            from, envelope("/v1/transfer/sendRedEnvelopeExternal", kGroup, third, content, uuid));
    }

    // The room is a separate argument because a transfer can be made in a private chat or inside a
    // group, and the content's "p" differs between the two. No uuid is sent, so a second equal
    // transfer counts as a new one.
    Json sendTransfer(const std::string& from, const std::string& to, const std::string& room,
                      const std::string& amount) {
        Json third{{"amount", amount},
                   {"openUserName", "x"},
                   {"remark", ""},
                   {"muid", from},
                   {"muidTarget", to},
                   {"safetyPassword", digestOf(kPay.at(from).first, kPay.at(from).second)}};
        Json content{{"p", isGroupId(room) ? "transferPrivate" : "transfer"},
                     {"id", "##RECORDID##"},
                     {"muid", from},
                     {"muidTarget", to},
                     {"amount", amount},
                     {"remark", ""},
                     {"state", "1"}};
        return sendEnvelope(from, envelope("/v1/transfer/sendTransfer", room, third, content, ""));
    }

    // Red packets and transfers share this one endpoint; the "p" field of the envelope selects the
    // operation.
    Json sendEnvelope(const std::string& from, const Json& env) {
        return call(from, "POST", "/api/platform/trans/v2", env.dump(), "application/json");
    }

    // The result is in cents. The index operator creates an empty wallet for an unknown id, so
    // this should be asked only about seeded users, or the lookup itself would alter the state
    // being tested.
    int64_t balance(const std::string& user) { return st_.money.wallets[user].balance; }

    // Gives an empty string when the reply carries no "d" or no recordId, as with a refusal. The
    // reply itself must be a JSON object, since value() throws on anything else.
    static std::string recordId(const Json& reply) {
        return reply.value("d", Json::object()).value("recordId", "");
    }

    // The state as a dump sees it, without the parts that move on every call.
    Json snapshot() {
        Json seed = dumpState(st_);
        // The host's clock runs on in real time between two snapshots, and the first request of a
        // user opens a session. Either would make two snapshots differ although no money moved.
        seed.erase("clock");
        seed.erase("sessions");
        return Json{{"seed", seed}, {"money", moneyReport(st_)}};
    }

    // Everything a money call may change, cheaply enough to take at every
    // step of a long sequence: wallets with their day counters, records with
    // their shares and states (a transfer message's body follows its
    // record's state), the record counter, and every room's messages.
    std::string fingerprint() {
        std::string out;
        // Each number is followed by a comma, so that neighbouring values cannot run together: 1
        // and 23 would otherwise read the same as 12 and 3.
        auto add = [&](auto... parts) { ((out += std::to_string(parts) + ","), ...); };
        for (const auto& [user, w] : st_.money.wallets) {
            out += user;
            add(w.balance);
            for (const auto& [kind, c] : w.today) add(c.day, c.count, c.sum);
        }
        for (const auto& [id, r] : st_.money.records) {
            out += id;
            add(r.state, r.settled, int(r.expired));
            for (const Share& sh : r.shares) {
                out += sh.taker;
                add(sh.amount, sh.time);
            }
        }
        add(st_.money.nextRecord);
        for (const auto& [id, room] : st_.rooms) {
            out += id;
            add(room.version, room.messages.size());
            // Only the newest message contributes its text. A change to an older one shows through
            // the room's version, the message count or the state of its record, which keeps the
            // cost low in rooms with many messages.
            if (!room.messages.empty()) out += room.messages.back().msg;
        }
        return out;
    }

    // Declared before service_, which was built on it, so that the service is destroyed first.
    State st_;
    std::unique_ptr<Service> service_;
    std::map<std::string, std::string> tokens_;
};

// digestOf uses devhost's own md5hex, so these constants are the independent check on it. The
// first two cases differ only in the case of the account's first letter, and the third has an
// account outside ASCII.
TEST(MoneyDigest, VectorsOfThePayDigest) {
    struct Case {
        const char *account, *pin, *digest;
    } cases[] = {
        {"alice", "123456", "9956cb16874fbb46334d6cb79ebbcc6d"},
        {"Alice", "123456", "646550b5bd5f8e63455dc8276e2bd7ef"},
        {"账号", "000000", "d4a1574f2901cd44084e8562ef2e6a8e"},
    };
    EXPECT_EQ(md5hex("123456"), "e10adc3949ba59abbe56e057f20f883e");
    for (const Case& c : cases) EXPECT_EQ(digestOf(c.account, c.pin), c.digest) << c.account;
}

// The cases fix the grammar: at least one digit before the point, at most two after it, and no
// sign, space, comma or exponent. A bare trailing point is accepted, so "12." is 1200 cents. Zero
// is refused in either spelling. The last value would be 9999999999999999 cents, which still fits
// in 64 bits, so its refusal comes from a tighter bound than integer overflow.
TEST(MoneyAmounts, ParseAmountTakesOnlyPositiveTwoDecimalText) {
    struct Case {
        const char* text;
        std::optional<int64_t> cents;
    } cases[] = {
        {"8.8", 880},
        {"0.01", 1},
        {"131072.01", 13107201},
        {"12", 1200},
        {"12.", 1200},
        {"0", std::nullopt},
        {"0.00", std::nullopt},
        {"-1", std::nullopt},
        {"1.234", std::nullopt},
        {"1..5", std::nullopt},
        {".5", std::nullopt},
        {"12,5", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"99999999999999.99", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Money::parseAmount(c.text), c.cents) << c.text;
    // Going the other way, cents become a JSON number without padding: 1250 prints as 12.5, and
    // 20000 as 200 rather than 200.0 or 200.00.
    EXPECT_EQ(Money::yuan(1250).dump(), "12.5");
    EXPECT_EQ(Money::yuan(880).dump(), "8.8");
    EXPECT_EQ(Money::yuan(20000).dump(), "200");
    EXPECT_EQ(Money::yuan(13107201).dump(), "131072.01");
}

TEST_F(MoneyHost, PrivateRedPacketMovesMoneyOnceAndAnnouncesTheRecord) {
    Json sent = sendPrivateRed(kAlice, kBob, "8.8", "1700000000000");
    // Everything after this needs a real record id, so a refused send ends the test here and
    // prints the reply.
    ASSERT_EQ(sent.value("s", ""), "1") << sent.dump();
    const std::string id = recordId(sent);
    ASSERT_EQ(id.size(), 13u);
    EXPECT_EQ(balance(kAlice), 100000 - 880);

    // The message carries the record id where the placeholder was.
    const Message& m = st_.findRoom(kPairAB)->messages.back();
    EXPECT_EQ(m.msg_type, "red");
    EXPECT_EQ(m.uuid, "1700000000000");
    Json body = Json::parse(m.msg);
    EXPECT_EQ(body["id"], id);
    EXPECT_EQ(m.msg.find("##RECORDID##"), std::string::npos);

    // The same envelope again moves nothing and answers the first record.
    Json again = sendPrivateRed(kAlice, kBob, "8.8", "1700000000000");
    EXPECT_EQ(recordId(again), id);
    EXPECT_EQ(balance(kAlice), 100000 - 880);
    EXPECT_EQ(st_.findRoom(kPairAB)->messages.size(), 1u);

    auto state = [&](const std::string& viewer) {
        return get(viewer, "/api/v1/transfer/queryPersonaRedEnvelopeCircumstance",
                   {{"recordId", id}});
    };
    EXPECT_EQ(state(kAlice)["data"]["state"], 1);
    EXPECT_EQ(state(kBob)["data"]["state"], 1);
    EXPECT_EQ(state(kBob)["data"]["reveiveMuid"], "");

    // The sender cannot open his own; the receiver can, once.
    auto open = [&](const std::string& viewer) {
        // muidTarget names whoever is opening, even when that is Alice, while muid stays the
        // sender. Her attempt is then refused because she sent the packet; the message says that
        // one's own red packet cannot be taken.
        return post(viewer, "/api/v1/transfer/openPersonaRedEnvelope",
                    {{"recordId", id}, {"muidTarget", viewer}, {"muid", kAlice}});
    };
    EXPECT_EQ(open(kAlice)["msg"], "不能领取自己的红包");
    Json opened = open(kBob);
    EXPECT_EQ(opened["code"], "1");
    EXPECT_EQ(opened["data"]["amount"], 8.8);
    EXPECT_EQ(opened["data"]["state"], 2);
    EXPECT_EQ(open(kBob)["data"]["amount"], 8.8);  // idempotent
    // Checked after Bob's second open, so a repeated credit would show as 6760 instead of 5880.
    EXPECT_EQ(balance(kBob), 5000 + 880);
    // Once the packet is taken the two sides see different numbers for the same record: 0 for the
    // sender and 2 for the receiver. Carol is neither of them and gets no state at all.
    EXPECT_EQ(state(kAlice)["data"]["state"], 0);
    EXPECT_EQ(state(kBob)["data"]["state"], 2);
    EXPECT_EQ(state(kCarol)["msg"], "noPermission");
}

TEST_F(MoneyHost, StatesOfEachSide) {
    // Private packet: sender 1 / 0 / 3, receiver 1 / 2 / 3.
    const std::string opened = recordId(sendPrivateRed(kAlice, kBob, "1", "u1"));
    // This one is never opened, so that it can expire later in the test, while the packet above is
    // opened at once and must keep its state past the same deadline.
    const std::string expires = recordId(sendPrivateRed(kAlice, kBob, "2", "u2"));
    post(kBob, "/api/v1/transfer/openPersonaRedEnvelope",
         {{"recordId", opened}, {"muidTarget", kBob}, {"muid", kAlice}});
    // Group lucky packet of 3 shares: snatch 1 / 2 / 0 / 3.
    const std::string lucky = recordId(sendGroupRed(kAlice, "0.03", "3", "2", "u3"));
    const std::string twoShares = recordId(sendGroupRed(kAlice, "1", "2", "1", "u4"));
    // Asks for the viewer's state on a group packet without taking a share: 1 means a share can be
    // opened, 2 that the viewer already has one, 0 that none is left, and 3 that the packet
    // expired.
    auto snatch = [&](const std::string& viewer, const std::string& id) {
        return post(
            viewer, "/api/v1/transfer/snatchRedEnvelope",
            {{"recordId", id}, {"muid", viewer}, {"vantrelNickname", "x"}})["data"]["state"];
    };
    auto openGroup = [&](const std::string& viewer, const std::string& id) {
        return post(viewer, "/api/v1/transfer/openRedEnvelope",
                    {{"recordId", id}, {"muid", viewer}, {"vantrelNickname", "x"}});
    };
    EXPECT_EQ(snatch(kBob, lucky), 1);
    EXPECT_EQ(openGroup(kBob, lucky)["data"]["amount"], 0.01);  // every share is one cent
    EXPECT_EQ(snatch(kBob, lucky), 2);
    // The sender of a group packet may take a share of it, unlike the sender of a private one.
    // Alice and Bob use up both shares, so Carol finds none.
    openGroup(kAlice, twoShares);
    openGroup(kBob, twoShares);
    EXPECT_EQ(snatch(kCarol, twoShares), 0);
    EXPECT_EQ(openGroup(kCarol, twoShares)["msg"], "手慢了，红包派完了");
    EXPECT_EQ(openGroup(kDan, lucky)["msg"], "noPermission");
    // Transfers: 1 waiting, 2 received, 3 returned.
    const std::string t1 = recordId(sendTransfer(kAlice, kBob, kPairAB, "5"));
    const std::string t2 = recordId(sendTransfer(kAlice, kBob, kPairAB, "6"));
    const std::string t3 = recordId(sendTransfer(kAlice, kCarol, kGroup, "7"));
    // The status sent and the state returned are numbered differently: status "1" accepts and
    // leads to state 2, status "2" returns the money and leads to state 3. Once either has
    // happened a further update is refused as already handled.
    auto update = [&](const std::string& viewer, const std::string& id, const std::string& status) {
        return post(
            viewer, "/api/v1/transfer/updateTransfer",
            {{"recordId", id}, {"status", status}, {"muid", viewer}, {"muidTarget", kAlice}});
    };
    EXPECT_EQ(update(kAlice, t1, "1")["msg"], "noPermission");  // the payer cannot accept
    EXPECT_EQ(update(kBob, t3, "1")["msg"], "noPermission");    // a third member neither
    EXPECT_EQ(update(kBob, t1, "1")["data"]["state"], 2);
    EXPECT_EQ(update(kBob, t1, "2")["msg"], "该转账已处理");
    EXPECT_EQ(update(kCarol, t3, "2")["data"]["state"], 3);
    auto transferState = [&](const std::string& viewer, const std::string& id) {
        return get(viewer, "/api/v1/transfer/queryTransferCircumstance", {{"recordId", id}});
    };
    EXPECT_EQ(transferState(kAlice, t2)["data"]["state"], 1);
    EXPECT_EQ(transferState(kAlice, t1)["data"]["state"], 2);
    EXPECT_EQ(transferState(kAlice, t3)["data"]["state"], 3);
    EXPECT_EQ(transferState(kBob, t3)["msg"], "noPermission");
    // The stored transfer message follows its state.
    for (const Message& m : st_.findRoom(kPairAB)->messages) {
        Json body = Json::parse(m.msg);
        if (body.value("id", "") == t1) {
            EXPECT_EQ(body["state"], "2");
        }
        if (body.value("id", "") == t2) {
            EXPECT_EQ(body["state"], "1");
        }
    }

    // Thirteen hours is past the 12 hours of a red packet but short of the 24 hours of a transfer,
    // so only unopened packets and shares expire here. The further 12 hours below make 25 and
    // expire the waiting transfer t2.
    st_.setClock(st_.now() + 13 * kHour);
    auto personal = [&](const std::string& viewer, const std::string& id) {
        return get(viewer, "/api/v1/transfer/queryPersonaRedEnvelopeCircumstance",
                   {{"recordId", id}})["data"]["state"];
    };
    EXPECT_EQ(personal(kAlice, expires), 3);
    EXPECT_EQ(personal(kBob, expires), 3);
    EXPECT_EQ(personal(kAlice, opened), 0);
    EXPECT_EQ(personal(kBob, opened), 2);
    EXPECT_EQ(snatch(kCarol, lucky), 3);
    EXPECT_EQ(post(kBob, "/api/v1/transfer/openPersonaRedEnvelope",
                   {{"recordId", expires}, {"muidTarget", kBob}, {"muid", kAlice}})["msg"],
              "该红包已过期");
    st_.setClock(st_.now() + 12 * kHour);
    EXPECT_EQ(transferState(kAlice, t2)["data"]["state"], 3);  // returned after 24 h
}

TEST_F(MoneyHost, LimitsAtTheirBoundaries) {
    // Red packets: maxAmount 200, 5 a day, 300 a day in all, on the debit.
    struct Case {
        // A null refusal marks a case that must succeed. The order matters, because accepted cases
        // add to the day's sum: 200 and then 100 reach exactly 300, and only 100.01 in between is
        // too much. The last three cases come after the day's sum is used up and still report a
        // bad format, so the format is checked before the day's limit.
        const char *amount, *num, *type, *refusal;
    } cases[] = {
        {"200.01", "1", "1", "超过单笔限额"},
        {"100.01", "2", "1", "超过单笔限额"},  // a normal packet debits amount × num
        {"200", "1", "2", nullptr},
        {"0.02", "3", "2", "金额格式错误"},    // a lucky total needs a cent a share
        {"100.01", "1", "1", "超过每日限额"},  // 200 + 100.01 passes the day's 300
        {"100", "1", "1", nullptr},
        {"0", "1", "1", "金额格式错误"},
        {"1.001", "1", "1", "金额格式错误"},
        {"1", "0", "1", "金额格式错误"},
    };
    int uuid = 0;
    for (const Case& c : cases) {
        Json before = snapshot();
        // A new uuid for each case keeps the host from treating one as a repeat of an earlier
        // envelope.
        Json r = sendGroupRed(kAlice, c.amount, c.num, c.type, std::to_string(++uuid));
        if (c.refusal) {
            EXPECT_EQ(r.value("m", ""), c.refusal) << c.amount << " × " << c.num;
            EXPECT_EQ(snapshot(), before) << "a refusal changed the state";
        } else {
            EXPECT_EQ(r.value("s", ""), "1") << c.amount << " " << r.dump();
        }
    }
    // The day's count: 5 allowed; the midnight resets it.
    Json config = get(kAlice, "/api/v1/transfer/queryConfigurationInformation", {{"type", "2"}});
    // Two packets were accepted, for 200 and 100. The count is therefore 2, the sum 300, and the
    // balance 1000 - 300 = 700, all reported in yuan. Refused attempts are not counted.
    EXPECT_EQ(config["data"]["dayLimitSendCount"], 2);
    EXPECT_EQ(config["data"]["dayLimitSendAmount"], 300);
    EXPECT_EQ(config["data"]["amount"], 700);
    st_.setClock(st_.now() + 24 * kHour);
    // Five packets of 1.00 stay far below the day's 300, so it can only be the count that refuses
    // the sixth.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sendGroupRed(kAlice, "1", "1", "1", "c" + std::to_string(i)).value("s", ""), "1");
    EXPECT_EQ(sendGroupRed(kAlice, "1", "1", "1", "c5").value("m", ""), "超过每日次数");
    EXPECT_EQ(get(kAlice, "/api/v1/transfer/queryConfigurationInformation", {{"type", "3"}})["msg"],
              "type错误");
}

TEST_F(MoneyHost, TransferLimitsAtTheirBoundaries) {
    // Transfers: maxAmount 500, 3 a day, 800 a day in all.
    struct Case {
        // Each accepted case raises the day's sum for those after it: after 500, a transfer of
        // 300.01 would make 800.01 and is refused, while 300 makes exactly 800 and passes. Then
        // even one cent is too much.
        const char* amount;
        const char* refusal;
    } cases[] = {
        {"500.01", "超过单笔限额"}, {"500", nullptr},         {"300.01", "超过每日限额"},
        {"300", nullptr},           {"0.01", "超过每日限额"},
    };
    for (const Case& c : cases) {
        Json before = snapshot();
        Json r = sendTransfer(kAlice, kBob, kPairAB, c.amount);
        if (c.refusal) {
            EXPECT_EQ(r.value("m", ""), c.refusal) << c.amount;
            EXPECT_EQ(snapshot(), before) << c.amount;
        } else {
            EXPECT_EQ(r.value("s", ""), "1") << c.amount << " " << r.dump();
        }
    }
    EXPECT_EQ(balance(kAlice), 100000 - 80000);
    // The count: the third of the day passes, the fourth is refused.
    st_.money.settings.transfer.dayLimitAmount = 100000;
    EXPECT_EQ(sendTransfer(kAlice, kBob, kPairAB, "1").value("s", ""), "1");
    EXPECT_EQ(sendTransfer(kAlice, kBob, kPairAB, "1").value("m", ""), "超过每日次数");
}

// The day's counters end at the local midnight of the host's time zone: just
// before it the day's count still refuses, at midnight it is new.
TEST_F(MoneyHost, TheDayEndsAtLocalMidnight) {
    struct Case {
        const char* timezone;
        // Local time minus UTC in milliseconds, which must agree with the zone's text. For -05:30
        // the hours and the half hour are added before the sign is applied, giving -19800000.
        int64_t offsetMs;
    } cases[] = {{"UTC", 0}, {"UTC+8", 8 * kHour}, {"-05:30", -(5 * kHour + kHour / 2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timezone);
        Json seed = moneySeed();
        seed["settings"]["timezone"] = c.timezone;
        load(seed);
        // Noon, local time, of the first day.
        const int64_t day = 24 * kHour;
        // Works in local milliseconds: round down to the local day, then go on one day and 12
        // hours, so the clock always moves forward. For UTC+8 the start is 08:00 local on January
        // 1, which gives noon on January 2; subtracting the offset sets the clock to 04:00 UTC.
        const int64_t localNoon = ((st_.now() + c.offsetMs) / day + 1) * day + 12 * kHour;
        st_.setClock(localNoon - c.offsetMs);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(sendGroupRed(kAlice, "1", "1", "1", "m" + std::to_string(i)).value("s", ""),
                      "1");
        // The host's clock keeps running in real time: a margin of two
        // seconds before midnight, which a sanitized call never takes.
        const int64_t midnight = localNoon + 12 * kHour - c.offsetMs;
        st_.setClock(midnight - 2000);
        EXPECT_EQ(sendGroupRed(kAlice, "1", "1", "1", "m5").value("m", ""), "超过每日次数");
        // Midnight itself already belongs to the new day. The sixth attempt was refused and does
        // not count, so the new day's counters show just this one packet of 1.00.
        st_.setClock(midnight);
        EXPECT_EQ(sendGroupRed(kAlice, "1", "1", "1", "m6").value("s", ""), "1");
        Json config =
            get(kAlice, "/api/v1/transfer/queryConfigurationInformation", {{"type", "2"}});
        EXPECT_EQ(config["data"]["dayLimitSendCount"], 1);
        EXPECT_EQ(config["data"]["dayLimitSendAmount"], 1);
    }
}

TEST_F(MoneyHost, RefusalsOfTheEnvelopeChangeNothing) {
    // Carol's red packet switch is off, yet her transfer below must get as far as the balance
    // check: she has 10.00 and tries 10.01. Bob is muted in the group only, so he can still be the
    // receiver of a private packet.
    st_.users[kCarol].privacy["is_allow_red"] = "0";
    st_.groups[kGroup].ban_list.insert(kBob);
    struct Case {
        const char* name;
        // The sends are stored as functions and run only inside the loop, after the snapshot they
        // are compared with. Called while the table is built, they would all act before the first
        // snapshot.
        std::function<Json()> send;
        const char* refusal;
    } cases[] = {
        {"wrong pin",
         [&] { return sendPrivateRed(kAlice, kBob, "1", "w1", digestOf("alice", "000000")); },
         "支付密码错误"},
        {"account case",
         [&] { return sendPrivateRed(kAlice, kBob, "1", "w2", digestOf("Alice", "123456")); },
         "支付密码错误"},
        {"short of balance", [&] { return sendTransfer(kCarol, kAlice, kGroup, "10.01"); },
         "余额不足"},
        {"not a friend", [&] { return sendPrivateRed(kDan, kAlice, "1", "w3"); }, "noFriend"},
        {"not a member", [&] { return sendTransfer(kDan, kAlice, kGroup, "1"); }, "noGroupMember"},
        {"receiver outside the group", [&] { return sendTransfer(kAlice, kDan, kGroup, "1"); },
         "noGroupMember"},
        {"own switch off", [&] { return sendGroupRed(kCarol, "1", "1", "1", "w4"); },
         "你已关闭红包功能"},
        {"over the transfer limit", [&] { return sendTransfer(kAlice, kBob, kPairAB, "500.01"); },
         "超过单笔限额"},
        {"muted member", [&] { return sendGroupRed(kBob, "1", "1", "1", "w5"); }, "isBan"},
    };
    for (const Case& c : cases) {
        Json before = snapshot();
        Json r = c.send();
        EXPECT_EQ(r.value("m", ""), c.refusal) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // A muid that is not the caller.
    Json third{{"amount", "1"},
               {"muid", kBob},
               {"muidTarget", kAlice},
               {"safetyPassword", digestOf("alice", "123456")}};
    Json env = envelope("/v1/transfer/sendPersonalRedEnvelope", kPairAB, third,
                        Json{{"id", "##RECORDID##"}}, "x");
    EXPECT_EQ(sendEnvelope(kAlice, env).value("m", ""), "noPermission");
}

TEST_F(MoneyHost, ReceiversListMarksTheLuckiestOnceEveryShareIsTaken) {
    const std::string id = recordId(sendGroupRed(kAlice, "10", "3", "2", "l1"));
    auto open = [&](const std::string& viewer) {
        post(viewer, "/api/v1/transfer/openRedEnvelope",
             {{"recordId", id}, {"muid", viewer}, {"vantrelNickname", "x"}});
    };
    auto detail = [&](const std::string& viewer) {
        return get(viewer, "/api/v1/transfer/queryReceiveRedEnvelope",
                   {{"recordId", id}, {"pageNum", "1"}, {"pageSize", "10"}})["data"];
    };
    open(kBob);
    open(kCarol);
    Json partial = detail(kBob);
    EXPECT_EQ(partial["receiveNum"], 2);
    // One share is still open and could be the largest, so nobody is marked yet, even though two
    // amounts are known.
    for (const Json& row : partial["rows"]) EXPECT_EQ(row["luckiest"], 0);
    EXPECT_EQ(detail(kAlice)["amount"], 10);  // no share of his own: the total
    open(kAlice);
    Json full = detail(kBob);
    EXPECT_EQ(full["amountTotal"], 10);
    EXPECT_EQ(full["receiveAmount"], 10);
    int64_t sum = 0, best = 0, marks = 0;
    for (const Json& row : full["rows"]) {
        // Amounts arrive as floating point numbers and have to be rounded, not cut off: 0.29 * 100
        // comes out slightly below 29 and would be truncated to 28.
        const int64_t cents = std::llround(row["amount"].get<double>() * 100);
        sum += cents;
        best = std::max(best, cents);
        marks += row["luckiest"].get<int>();
    }
    EXPECT_EQ(sum, 1000);
    // The split is random, so two shares can tie for the largest. Even then exactly one row
    // carries the mark, and the loop below checks that it holds the largest amount.
    EXPECT_EQ(marks, 1);
    for (const Json& row : full["rows"])
        if (row["luckiest"] == 1) {
            EXPECT_EQ(std::llround(row["amount"].get<double>() * 100), best);
        }
    EXPECT_EQ(std::llround(full["amount"].get<double>() * 100),
              st_.money.records[id].shareOf(kBob)->amount);  // his own share

    // Pages of one.
    Json page2 = get(kBob, "/api/v1/transfer/queryReceiveRedEnvelope",
                     {{"recordId", id}, {"pageNum", "2"}, {"pageSize", "1"}})["data"];
    ASSERT_EQ(page2["rows"].size(), 1u);
    // Carol opened second of three, so with one row to a page she is alone on page 2.
    EXPECT_EQ(page2["rows"][0]["muid"], kCarol);
    EXPECT_EQ(get(kDan, "/api/v1/transfer/queryReceiveRedEnvelope", {{"recordId", id}})["msg"],
              "noPermission");
}

TEST_F(MoneyHost, ReceivedListCountsTheWindowsDays) {
    const std::string a = recordId(sendPrivateRed(kAlice, kBob, "1.5", "r1"));
    post(kBob, "/api/v1/transfer/openPersonaRedEnvelope",
         {{"recordId", a}, {"muidTarget", kBob}, {"muid", kAlice}});
    // Two days pass between the receipts, so that a window can include one without the other.
    st_.setClock(st_.now() + 48 * kHour);
    const std::string b = recordId(sendGroupRed(kAlice, "2", "1", "1", "r2"));
    post(kBob, "/api/v1/transfer/openRedEnvelope",
         {{"recordId", b}, {"muid", kBob}, {"vantrelNickname", "x"}});
    // The clock started at 2026-01-01 00:00 UTC: the first on the 1st, the second on the 3rd.
    struct Case {
        // Both ends of the window belong to it: a window from January 1 to January 1 still finds
        // the receipt of that day. The totals cover exactly the receipts inside, 1.5 + 2 = 3.5 for
        // the wide window and 0 for one that ends before the first.
        const char *from, *to;
        int total;
        double amount;
    } cases[] = {{"2026-01-01", "2026-01-03", 2, 3.5},
                 {"2026-01-02", "2026-01-03", 1, 2},
                 {"2026-01-01", "2026-01-01", 1, 1.5},
                 {"2025-12-24", "2025-12-31", 0, 0}};
    for (const Case& c : cases) {
        Json r =
            get(kBob, "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid",
                {{"startTime", c.from}, {"endTime", c.to}, {"pageNum", "1"}, {"pageSize", "10"}});
        EXPECT_EQ(r["data"]["total"], c.total) << c.from;
        EXPECT_EQ(r["data"]["totalAmount"], c.amount) << c.from;
    }
    // Without pageNum and pageSize the query still answers, with the first page.
    Json both = get(kBob, "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid",
                    {{"startTime", "2026-01-01"}, {"endTime", "2026-01-03"}});
    EXPECT_EQ(both["data"]["rows"][0]["amount"], 2);  // newest first
    EXPECT_EQ(both["data"]["rows"][0]["userName"], "Alice");
    EXPECT_EQ(get(kBob, "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid",
                  {{"startTime", "1/1/2026"}, {"endTime", "2026-01-03"}})["msg"],
              "日期格式错误");
}

// Pages of the received list: newest first, the totals on every page, a
// page past the end empty; a page number too large to multiply by the page
// size answers an empty page, not a wrapped one.
TEST_F(MoneyHost, ReceivedListPages) {
    // All 25 packets fall on one day, well over the seeded limit of five. Their sum is only 0.25,
    // so the amount limit can stay.
    st_.money.settings.red.dayLimitCount = 1000;
    for (int i = 0; i < 25; ++i) {
        const std::string id =
            recordId(sendPrivateRed(kAlice, kBob, "0.01", "p" + std::to_string(i)));
        post(kBob, "/api/v1/transfer/openPersonaRedEnvelope",
             {{"recordId", id}, {"muidTarget", kBob}, {"muid", kAlice}});
        // One second between receipts gives each its own time, which fixes the order of the list
        // and makes the expected offsets in the table whole seconds.
        st_.setClock(st_.now() + 1000);
    }
    struct Case {
        // Page 2 of 10 starts at the eleventh newest receipt, 10 seconds older than the newest,
        // and page 3 has only the remaining 5. With 24 to a page, the second holds the single
        // oldest, at -24. In the last case the page number times 10 is 9223372036854775810, three
        // above the largest signed 64-bit value.
        const char *pageNum, *pageSize;
        size_t rows;
        double newest;  // the page's first receipt, in seconds after the newest
    } cases[] = {
        {"1", "10", 10, 0},
        {"2", "10", 10, -10},
        {"3", "10", 5, -20},
        {"4", "10", 0, 0},
        {"1", "100", 25, 0},
        {"2", "24", 1, -24},
        {"0", "x", 10, 0},  // unusable numbers: the first page of 10
        {"999999999999999999", "100", 0, 0},
        {"922337203685477581", "10", 0, 0},
    };
    // Set by the first case and then kept as the reference for the others, so the table has to
    // begin with a page that starts at the newest receipt.
    double newestTime = 0;
    for (const Case& c : cases) {
        Json r = get(kBob, "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid",
                     {{"startTime", "2000-01-01"},
                      {"endTime", "2100-01-01"},
                      {"pageNum", c.pageNum},
                      {"pageSize", c.pageSize}});
        SCOPED_TRACE(std::string(c.pageNum) + " × " + c.pageSize);
        ASSERT_EQ(r["code"], "1");
        EXPECT_EQ(r["data"]["total"], 25);
        EXPECT_EQ(r["data"]["totalAmount"], 0.25);
        ASSERT_EQ(r["data"]["rows"].size(), c.rows);
        if (c.rows == 0) continue;
        const double first = r["data"]["rows"][0]["receiveTime"].get<double>();
        if (newestTime == 0) newestTime = first;
        // The clock also advances by itself while the packets are being sent, so the distances are
        // a little more than whole seconds. Half a second of tolerance still tells neighbouring
        // receipts apart.
        EXPECT_NEAR(first - newestTime, c.newest, 0.5);
    }
}

// The sum of every balance and of the money open records hold stays the same
// over random sequences of every money operation, lost replies and clock
// moves included; no balance goes below zero; every share is at least a cent;
// a call the host refused changed nothing. Carol is muted in the group in
// half of the sequences.
TEST_F(MoneyHost, ConservationOverRandomSequences) {
    const std::vector<std::string> users = {kAlice, kBob, kCarol, kDan};
    const std::vector<std::string> rooms = {kPairAB, kGroup, "1000000110000003"};
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        load(moneySeed());
        // The daily limits are raised so that long sequences keep moving money. The limits on a
        // single packet or transfer stay as seeded and go on refusing large amounts.
        st_.money.settings.red.dayLimitCount = 1000;
        st_.money.settings.red.dayLimitAmount = 10000000;
        st_.money.settings.transfer.dayLimitCount = 1000;
        if (seed % 2 == 0) st_.groups[kGroup].ban_list.insert(kCarol);
        std::mt19937_64 rng(seed);
        auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
        // The sum to be preserved, in cents. It includes what open records hold, so money that has
        // left a wallet but has not arrived anywhere still counts.
        const int64_t total = st_.money.totalMoney();
        for (int step = 0; step < 200; ++step) {
            // Both picks can be the same user, so sending to oneself is among the cases tried.
            const std::string who = pick(users), other = pick(users);
            std::vector<std::string> ids;
            for (auto& [id, r] : st_.money.records) ids.push_back(id);
            // Before the first record exists there is nothing to pick, so a well-formed id that
            // matches no record is used.
            const std::string id = ids.empty() ? "R000000000001" : pick(ids);
            // Ranges from 0.00 to 2999.99, which mixes valid amounts with zero, with sums over the
            // limits and with more than a wallet holds.
            const std::string amount = std::to_string(rng() % 3000) + "." +
                                       std::to_string(rng() % 10) + std::to_string(rng() % 10);
            bool faulted = false;
            if (rng() % 8 == 0) {
                // A lost reply: the handler acts, or the connection drops first.
                FaultRule rule;
                rule.pathPrefix = "/api/";
                rule.action = Json{{"drop", rng() % 2 ? "after_handler" : "before_reply"}};
                st_.faults.push_back(rule);
                faulted = true;
            }
            const std::string before = fingerprint();
            const std::string room = who < other ? who + other : other + who;
            Json reply;
            switch (rng() % 10) {
                case 0:
                    // The uuid has only five possible values, so repeated envelopes are frequent.
                    // One call in five carries a digest made from a wrong account.
                    reply = sendPrivateRed(who, other, amount, std::to_string(rng() % 5),
                                           rng() % 5 ? "" : digestOf("x", "123456"));
                    break;
                case 1:
                    reply = sendGroupRed(who, amount, std::to_string(1 + rng() % 4),
                                         rng() % 2 ? "1" : "2", std::to_string(rng() % 5));
                    break;
                case 2:
                    reply = sendTransfer(who, other, rng() % 2 ? kGroup : room, amount);
                    break;
                case 3:
                    reply = post(who, "/api/v1/transfer/openRedEnvelope",
                                 {{"recordId", id}, {"muid", who}, {"vantrelNickname", "x"}});
                    break;
                case 4:
                    reply = post(who, "/api/v1/transfer/openPersonaRedEnvelope",
                                 {{"recordId", id}, {"muidTarget", who}, {"muid", other}});
                    break;
                case 5:
                    reply = post(who, "/api/v1/transfer/updateTransfer",
                                 {{"recordId", id},
                                  {"status", rng() % 2 ? "1" : "2"},
                                  {"muid", who},
                                  {"muidTarget", other}});
                    break;
                case 6:
                    // A jump of up to just under 26 hours can pass the day's end, the 12 hours of
                    // a packet and the 24 hours of a transfer. No request is made, so reply stays
                    // null and is not taken for a refusal.
                    st_.setClock(st_.now() + static_cast<int64_t>(rng() % (26 * kHour)));
                    break;
                case 7:
                    reply = get(who, "/api/v1/transfer/queryPersonaRedEnvelopeCircumstance",
                                {{"recordId", id}});
                    break;
                case 8:
                    reply = post(who, "/api/v1/transfer/snatchRedEnvelope",
                                 {{"recordId", id}, {"muid", who}});
                    break;
                default:
                    reply =
                        get(who, "/api/v1/transfer/queryTransferCircumstance", {{"recordId", id}});
                    break;
            }
            // A rule may still be waiting, for example when the step only moved the clock, and
            // would then hit a request of a later step that is not marked as faulted.
            st_.faults.clear();
            // A refusal the client saw leaves everything as it was (the
            // records that expire meanwhile are settled by the clock alone).
            const bool refused = !faulted && reply.is_object() &&
                                 ((reply.contains("s") && reply["s"] != "1") ||
                                  (reply.contains("code") && reply["code"] != "1"));
            if (refused) {
                ASSERT_EQ(fingerprint(), before)
                    << "seed " << seed << " step " << step << " refusal " << reply.dump();
            }
            // Settles whatever has expired, at the end of each step. The next fingerprint is then
            // taken from a settled state, so a refused call is not blamed for refunds due after an
            // earlier clock jump. It has to follow the comparison above, since it can change
            // balances itself.
            expireMoney(st_);
            ASSERT_EQ(st_.money.totalMoney(), total) << "seed " << seed << " step " << step;
            for (auto& [u, w] : st_.money.wallets)
                ASSERT_GE(w.balance, 0) << "seed " << seed << " step " << step << " user " << u;
            for (auto& [rid, r] : st_.money.records) {
                int64_t sum = 0;
                for (const Share& s : r.shares) {
                    ASSERT_GE(s.amount, 1) << "seed " << seed << " step " << step;
                    sum += s.amount;
                }
                // The shares of a red packet, taken or not, always add up to its total. Transfers
                // are left out because they are not divided into shares.
                if (r.red()) {
                    ASSERT_EQ(sum, r.total) << "seed " << seed << " step " << step;
                }
            }
        }
    }
}

// Members open the last share of a packet at the same moment over real
// connections: exactly one gets it, the others are told it is gone, and the
// money moved once.
TEST(MoneyHostConcurrency, OnlyOneOfSimultaneousOpensGetsTheLastShare) {
    ServerOptions options;
    options.seed = moneySeed();
    options.controls = true;
    std::string error;
    auto server = Server::start(options, &error);
    ASSERT_TRUE(server) << error;
    std::map<std::string, std::string> tokens;
    int64_t total = 0;
    // The server is already running, so the state is reached through withState instead of
    // directly. The daily count is raised because Alice sends ten packets, one a round, on the
    // same day.
    server->withState([&](State& st) {
        for (const char* u : {kAlice, kBob, kCarol})
            tokens[u] = st.createSession(u, std::nullopt).token;
        st.money.settings.red.dayLimitCount = 100;
        total = st.money.totalMoney();
    });
    const devhost::testing::TestClient client(server->port());
    // Called from the racing threads. The index operator would insert a missing user into the
    // shared map, so every racer's token has to be there before the threads start; after that the
    // lookups only read.
    auto headers = [&](const std::string& user, const std::string& type) {
        return std::map<std::string, std::string>{
            {"random", "a0123456789"}, {"pauthorization", tokens[user]}, {"content-type", type}};
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Alice's one-share packet; Bob, Carol and Alice herself race for it.
        const std::string digest = digestOf("alice", "123456");
        Json third{{"amount", "0.5"}, {"wishingRemark", "hi"},
                   {"muid", kAlice},  {"safetyPassword", digest},
                   {"num", "1"},      {"type", "1"}};
        Json content{{"remark", "hi"},
                     {"id", "##RECORDID##"},
                     {"user_id", kAlice},
                     {"num", "1"},
                     {"type", "1"}};
        // The uuid contains the round number. With a fixed one, later rounds would get back the
        // first packet, which is already taken.
        Json push{{"msg_type", "red"},
                  {"chatroom", kGroup},
                  {"uuid", "race" + std::to_string(round)},
                  {"msg", content.dump()}};
        Json env{{"p", "/v1/transfer/sendRedEnvelopeExternal"},
                 {"d", Json{{"third", third}, {"msgPush", push}}}};
        auto sent = client.send("POST", "/api/platform/trans/v2", env.dump(),
                                headers(kAlice, "application/json"));
        ASSERT_TRUE(sent.ok) << sent.error;
        const std::string id =
            Json::parse(sent.body).value("d", Json::object()).value("recordId", "");
        ASSERT_FALSE(id.empty()) << sent.body;
        std::atomic<int> ready{0};
        // One slot for each thread, allocated beforehand, so the threads write to different
        // elements and need no lock.
        std::vector<std::string> replies(3);
        std::vector<std::thread> threads;
        const std::string racers[] = {kAlice, kBob, kCarol};
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&, i] {
                // Each thread reports in and then waits until all three have, so that the requests
                // leave as close together as possible and not one by one as the threads start.
                ++ready;
                while (ready < 3) std::this_thread::yield();
                auto r = client.send("POST", "/api/v1/transfer/openRedEnvelope",
                                     "recordId=" + id + "&muid=" + racers[i] + "&vantrelNickname=x",
                                     headers(racers[i], "application/x-www-form-urlencoded"));
                // A failed connection leaves an empty text, which does not parse to an object and
                // so fails the check below instead of being counted as a refusal.
                replies[i] = r.ok ? r.body : "";
            });
        // Joining comes before any assertion about the replies: a failed ASSERT returns from the
        // test, and destroying a thread that is still joinable would end the process.
        for (auto& t : threads) t.join();
        int taken = 0, gone = 0;
        for (const std::string& body : replies) {
            const Json r = Json::parse(body, nullptr, false);
            ASSERT_TRUE(r.is_object()) << body;
            if (r.value("code", "") == "1")
                ++taken;
            else if (r.value("msg", "") == "手慢了，红包派完了")
                ++gone;
        }
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(gone, 2);
        server->withState([&](State& st) {
            // Opening only moves the 0.50 from the record to a wallet, so the total is the same as
            // at the start, and the record holds nothing once its single share is taken.
            EXPECT_EQ(st.money.totalMoney(), total);
            EXPECT_EQ(st.money.records[id].shares.size(), 1u);
            EXPECT_EQ(st.money.records[id].held(), 0);
        });
    }
}

TEST_F(MoneyHost, DumpLoadsBackWithTheSameMoney) {
    // Leaves a packet with one share taken and two open, and below it a waiting transfer, so the
    // dump has to carry records that still hold money and not just balances.
    const std::string id = recordId(sendGroupRed(kAlice, "3", "3", "2", "d1"));
    post(kBob, "/api/v1/transfer/openRedEnvelope",
         {{"recordId", id}, {"muid", kBob}, {"vantrelNickname", "x"}});
    sendTransfer(kAlice, kBob, kPairAB, "4");
    Json before = moneyReport(st_);
    Json seed = dumpState(st_);
    for (const Json& u : seed["users"])  // the PIN itself is never kept
        if (u.contains("pay")) {
            EXPECT_FALSE(u["pay"].contains("pin")) << u.dump();
        }
    // Loading replaces st_, so the report and the dump must both have been taken from the old
    // state by now.
    load(seed);
    Json after = moneyReport(st_);
    EXPECT_EQ(after["total"], before["total"]);
    EXPECT_EQ(after["wallets"], before["wallets"]);
    EXPECT_EQ(after["records"], before["records"]);
}

TEST_F(MoneyHost, SeedRecordsMustAddUpAndBeAnnounced) {
    struct Case {
        const char* name;
        Json record;
        // The three records fail for different reasons: shares of 1.00 and 1.00 do not make 3.00,
        // a well-formed transfer has no chat message that belongs to it, and "X1" is not a valid
        // id.
        const char* error;  // part of the message
    } cases[] = {
        {"shares off the total",
         {{"record_id", "R000000000009"},
          {"kind", "lucky"},
          {"sender", kAlice},
          {"chatroom", kGroup},
          {"total", "3.00"},
          {"shares", Json::array({"1.00", "1.00"})}},
         "add up"},
        {"no message",
         {{"record_id", "R000000000009"},
          {"kind", "transfer"},
          {"sender", kAlice},
          {"receiver", kBob},
          {"total", "3.00"}},
         "no message"},
        {"bad id", {{"record_id", "X1"}, {"kind", "transfer"}}, "record_id"},
    };
    for (const Case& c : cases) {
        Json seed = moneySeed();
        seed["money"] = Json::array({c.record});
        // Each case loads into a state of its own, so one refused seed cannot affect the next.
        State st;
        auto error = st.load(seed);
        ASSERT_TRUE(error) << c.name;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
}

#ifdef DEVHOST_DEFAULT_SEED
// The shipped seed gives Dave a wallet, a pay account and live money records
// behind the money messages he sees.
TEST(MoneyDefaultSeed, DaveFindsLiveRecords) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    Json seed = Json::parse(in);
    State st;
    const std::string p = DEVHOST_DEFAULT_SEED;
    // The directory part of the seed's path, that is, everything before the last slash. It is set
    // before load is called.
    st.seedDir = p.substr(0, p.rfind('/'));
    auto error = st.load(seed);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(st.money.wallets["10000004"].balance, 100000);
    EXPECT_EQ(st.money.pay["10000004"].account, "dave");
    EXPECT_EQ(st.users["10000008"].privacy["is_allow_red"], "0");
    ASSERT_EQ(st.money.records.size(), 10u);
    for (const auto& [id, r] : st.money.records) EXPECT_GT(r.msgId, 0) << id;
    const MoneyRecord& lucky = st.money.records.at("R000000000106");
    EXPECT_EQ(lucky.held(), 650);
    EXPECT_EQ(st.money.records.at("R000000000104").held(), 6600);

    // The settled records hold nothing, so an expiry pass right after the
    // load moves no money: Heidi's refunded packet is already back in her
    // balance, Grace's returned transfer in hers.
    struct Settled {
        // What is expected of a record whose money has already gone to its final owner. A red
        // packet lists its takers in share order, with an empty taker for a share nobody took; a
        // transfer has no shares.
        const char* id;
        MoneyRecord::Kind kind;
        const char* room;
        const char* msgType;
        std::vector<std::string> takers;
    };
    const Settled settled[] = {
        {"R000000000107", MoneyRecord::Kind::Normal, "2000000002", "groupRed",
         {"10000005", "10000006", "10000007"}},
        {"R000000000108", MoneyRecord::Kind::Lucky, "2000000003", "groupRed",
         {"10000004", "10000008", "10000009"}},
        {"R000000000109", MoneyRecord::Kind::Private, "1000000410000008", "red", {""}},
        {"R000000000110", MoneyRecord::Kind::Transfer, "1000000410000007", "friendTransfer", {}},
    };
    std::map<std::string, int64_t> before;
    for (const auto& [id, w] : st.money.wallets) before[id] = w.balance;
    const int64_t total = st.money.totalMoney();
    for (const Settled& c : settled) {
        SCOPED_TRACE(c.id);
        const MoneyRecord& r = st.money.records.at(c.id);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.room, c.room);
        EXPECT_EQ(r.held(), 0);
        // The loop below indexes the shares by the length of the expected list, so a difference in
        // size has to stop the test first.
        ASSERT_EQ(r.shares.size(), c.takers.size());
        for (size_t i = 0; i < c.takers.size(); ++i) EXPECT_EQ(r.shares[i].taker, c.takers[i]);
        // Its chat message, sent by its sender, of the money kind.
        const Message* m = st.findMessage(r.room, r.msgId);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->sender, r.sender);
        EXPECT_EQ(m->msg_type, c.msgType);
    }
    EXPECT_TRUE(st.money.records.at("R000000000109").expired);
    EXPECT_EQ(st.money.records.at("R000000000110").state, 3);
    // Dave's share of the reading club's packet is its best.
    const MoneyRecord& club = st.money.records.at("R000000000108");
    // The first share belongs to Dave, as the table above has checked, and is 4.18.
    EXPECT_EQ(club.shares[0].amount, 418);
    for (const Share& s : club.shares) EXPECT_LE(s.amount, club.shares[0].amount);
    // The total counts money held by records as well as balances, so a refund out of a record
    // would leave it unchanged. Comparing wallet by wallet is what shows that the pass paid
    // nobody.
    expireMoney(st);
    EXPECT_EQ(st.money.totalMoney(), total);
    for (const auto& [id, w] : st.money.wallets) EXPECT_EQ(w.balance, before[id]) << id;
}
#endif

}  // namespace
}  // namespace devhost
