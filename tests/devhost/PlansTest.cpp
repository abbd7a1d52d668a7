// Plans and bets on the host: the plan pages, the betting call and its
// refusals, pushing a plan, and the shipped seed's plans and shares.
#include "devhost/ChatFixture.h"
#include "devhost/Dump.h"
#include "devhost/Fields.h"
#include "devhost/Service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace devhost {
namespace {

// Checks the plan and betting calls at two depths: PlanHost hands requests straight to a Service
// in process, while PlanPush goes through a running server with HTTP and a WebSocket. planSeed()
// builds the small seed, and PlanHost loads it into st_ and puts a Service over that same State,
// so a test can send a request and then read its effect from st_ or from a dump. A dump has the
// form of a seed, which lets one test load it back and compare. The ids below must equal those
// spelled out in the seed text.
constexpr const char* kPlanOwner = "10000001";
constexpr const char* kPlanMember = "10000002";
constexpr const char* kPlanGroup = "2000000001";

// Issues count down from 20260100, so row i carries 20260100 - i and the row at a page's start
// tells which slice was served. With n = 23 the last issue is 20260078.
Json planRows(int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back(Json{{"isPrize", std::to_string(i % 3)},
                            {"predictionResult", "1 2 3"},
                            {"lotteryCode", "L1"},
                            {"issue", std::to_string(20260100 - i)},
                            {"gameName", "示例彩"},
                            {"openNumber", "1 2 3"}});
    return rows;
}

// Alice owns the group, Bob belongs; Bob has 5 yuan. One plan of 23 rows.
Json planSeed(bool debit) {
    // The two playHistory entries differ on purpose in type: isPrize is the text "1" in one and
    // the number 2 in the other, so a comparison after decoding also shows whether value types
    // survive.
    Json seed = Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice"},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "5.00"}}
    ],
    "groups": [{"group_id": "2000000001", "group_name": "g",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}],
    "plans": [{"playId": "P1", "group_id": "2000000001", "sender": "10000001", "age_ms": 1000,
               "body": {"playName": "稳中求胜", "totalWinRate": "68", "todayWinRate": "75",
                        "describePlay": "两行\n说明",
                        "betPlay": [{"lotteryName": "示例彩", "bettingCount": 2}],
                        "playHistory": [{"isPrize": "1", "issue": "20260101", "predictionResult": "1 2 3",
                                         "playType": "定位胆"},
                                        {"isPrize": 2, "issue": "20260102", "predictionResult": "4 5",
                                         "playType": "定位胆", "cardDisplayMode": "1"}]}}]
  })");
    // History sits beside body in the plan entry, not inside it; the paging call serves these 23
    // rows, while the message carries the body's own playHistory.
    seed["plans"][0]["history"] = planRows(23);
    seed["settings"]["bets_debit"] = debit;
    return seed;
}

// A bet line as the client writes it.
Json line(const std::string& amount, const std::string& count = "3",
          const std::string& multiple = "2", const std::string& unit = "1") {
    // Every value is a text, numbers included, since the betting call refuses a numeric amount.
    // The amount is free of count and multiple: the tests get "2.50" and "3.00" accepted with the
    // same count of 3 and multiple of 2.
    return Json{
        {"lotteryCode", "CQSSC"}, {"playDetailCode", "058"},       {"bettingNumber", "1,3,5"},
        {"bettingCount", count},  {"bettingAmount", amount},       {"bettingPoint", "-1"},
        {"bettingUnit", unit},    {"bettingIssue", "20261217058"}, {"graduationCount", multiple}};
}

// The body decoded on its three levels: the lists' texts and their elements' texts.
Json decodePlan(const std::string& msg) {
    // get<std::string>() throws when a level is plain JSON instead of text, so a list that was not
    // encoded twice fails the calling test rather than slipping through.
    Json body = Json::parse(msg);
    for (const char* key : {"betPlay", "playHistory"}) {
        Json list = Json::parse(body[key].get<std::string>());
        Json objects = Json::array();
        for (const Json& e : list) objects.push_back(Json::parse(e.get<std::string>()));
        body[key] = objects;
    }
    return body;
}

// Holds one State and the Service that works on it. Tests may call load() again to start over from
// another seed; requests and direct reads of st_ then both see the new state.
class PlanHost : public ::testing::Test {
  protected:
    void SetUp() override { load(planSeed(false)); }

    // Returns void because ASSERT_FALSE needs it. A failed assertion leaves only load(), so a test
    // that calls it from its own body still runs on afterwards.
    void load(const Json& seed) {
        auto error = st_.load(seed);
        ASSERT_FALSE(error) << *error;
        service_ = std::make_unique<Service>(st_, true);
    }

    // Signs the user in afresh for each request, so no test depends on an earlier token. The
    // random header has to equal random_header in the seed's settings.
    Json call(const std::string& user, const std::string& method, const std::string& target,
              const std::string& body = "", const std::string& type = "") {
        Request req;
        req.method = method;
        req.target = target;
        req.body = body;
        req.headers["random"] = "a0123456789";
        req.headers["pauthorization"] = st_.createSession(user, std::nullopt).token;
        if (!type.empty()) req.headers["content-type"] = type;
        // Parsing with exceptions off turns a reply that is not JSON into a discarded value
        // instead of throwing at this point.
        return Json::parse(service_->handle(req, ServerInfo{}).reply.body, nullptr, false);
    }

    Json page(const std::string& query) {
        return call(kPlanMember, "GET", "/api/v1/chat/getPushPlayListFront?" + query);
    }

    // Escapes every byte that is not alphanumeric, so the JSON's quotes, commas and braces cannot
    // be taken for form syntax.
    static std::string percent(const std::string& s) {
        std::string out;
        static const char hex[] = "0123456789ABCDEF";
        // Unsigned matters twice: isalnum() is undefined for negative values, and the shift below
        // must yield an index from 0 to 15. For '{', which is 0x7B, the halves 7 and 11 give
        // "%7B".
        for (unsigned char c : s) {
            if (std::isalnum(c)) {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
        }
        return out;
    }

    // Bets as Bob, the member with 5 yuan; a test that needs another user builds the call itself.
    Json bet(const std::string& bettingData) {
        return call(kPlanMember, "POST", "/api/v1/betting/addBetting",
                    "bettingData=" + percent(bettingData), "application/x-www-form-urlencoded");
    }

    // The clock moves on between two dumps; everything else must agree.
    Json dump() {
        Json seed = dumpState(st_);
        seed.erase("clock");
        return seed;
    }

    // Declared before service_ so that it is destroyed after it, since the Service is built on
    // this object.
    State st_;
    std::unique_ptr<Service> service_;
};

// With 23 rows and a size of 10, page 2 starts at row 10, issue 20260090, and page 3 at row 20,
// issue 20260080, with three rows left. A page past the end, an unknown plan and a missing playId
// all succeed with no rows; only malformed paging numbers are an error.
TEST_F(PlanHost, HistoryPagesNewestFirstInSlicesOfTheAskedSize) {
    struct Case {
        std::string query;
        size_t rows;
        std::string firstIssue;
    } cases[] = {
        {"playId=P1&pageNum=1&pageSize=10", 10, "20260100"},
        {"playId=P1&pageNum=2&pageSize=10", 10, "20260090"},
        {"playId=P1&pageNum=3&pageSize=10", 3, "20260080"},
        {"playId=P1&pageNum=4&pageSize=10", 0, ""},
        {"playId=P1&pageNum=1&pageSize=1000", 23, "20260100"},  // capped at 100, so all
        {"playId=P404&pageNum=1&pageSize=10", 0, ""},
        {"pageNum=1&pageSize=10", 0, ""},
    };
    for (const Case& c : cases) {
        Json r = page(c.query);
        ASSERT_EQ(r["code"], "1") << c.query << " " << r.dump();
        ASSERT_EQ(r["data"]["rows"].size(), c.rows) << c.query;
        // Indexing a mutable JSON array past its end would add a null element, so the first row is
        // looked at only when rows are expected.
        if (c.rows) {
            EXPECT_EQ(r["data"]["rows"][0]["issue"], c.firstIssue) << c.query;
        }
    }
    // Page and size must both be at least 1 and numeric; unlike an oversized pageSize, these
    // values are refused, not adjusted.
    for (const char* bad : {"playId=P1&pageNum=0&pageSize=10", "playId=P1&pageNum=-1&pageSize=10",
                            "playId=P1&pageNum=x&pageSize=10", "playId=P1&pageNum=1&pageSize=0"}) {
        Json r = page(bad);
        EXPECT_EQ(r["code"], "0") << bad;
        EXPECT_EQ(r["msg"], "参数错误") << bad;
    }
}

TEST_F(PlanHost, AcceptedBetIsRecordedWithItsLinesExactlyAsSent) {
    // The second line uses the unit "0.1", so both "1" and "0.1" are shown to be accepted.
    Json lines = Json::array({line("12.00"), line("1.00", "5", "1", "0.1")});
    // The total of 13.00 is more than Bob's 5.00, yet the bet passes because this seed has
    // bets_debit off and the wallet is not consulted.
    Json r = bet(lines.dump());
    ASSERT_EQ(r["code"], "1") << r.dump();
    EXPECT_EQ(r["msg"], "跟投成功");
    const std::string order = r["data"]["orderId"];
    EXPECT_FALSE(order.empty());
    Json bets = dump()["bets"];
    ASSERT_EQ(bets.size(), 1u);
    EXPECT_EQ(bets[0]["orderId"], order);
    EXPECT_EQ(bets[0]["user_id"], kPlanMember);
    // Compares whole lines, so "12.00" must still be that text and not a number or "12".
    EXPECT_EQ(bets[0]["lines"], lines);
    // The order's total is the sum over its lines in cents: 1200 + 100.
    EXPECT_EQ(bets[0]["cents"], 1300);
}

TEST_F(PlanHost, BrokenBetsAreRefusedAndNothingIsRecorded) {
    // Starts from a valid line and changes one key, so a refusal can only come from that value.
    auto with = [](const char* key, Json value) {
        Json l = line("12.00");
        l[key] = std::move(value);
        return Json::array({l}).dump();
    };
    Json noAmount = line("1");
    noAmount.erase("bettingAmount");
    Json many = Json::array();
    // Each of these 201 lines would be accepted alone; their number is what must be refused.
    for (int i = 0; i < 201; ++i) many.push_back(line("1"));
    // The first entries break the outer shape: no JSON, an object, an empty list, an element that
    // is no object. The rest break one field, such as "1.005", which is finer than a cent, or
    // "1.5" as a count.
    const std::string cases[] = {
        "not json",
        "{}",
        "[]",
        "[1]",
        many.dump(),
        Json::array({noAmount}).dump(),
        with("bettingAmount", "0"),
        with("bettingAmount", "-1"),
        with("bettingAmount", "1.005"),
        with("bettingAmount", 12),  // a number, not a text
        with("bettingCount", "0"),
        with("bettingCount", "1.5"),
        with("graduationCount", ""),
        with("bettingUnit", "0.5"),
        with("bettingPoint", "0"),
        with("bettingNumber", Json::array({1, 3})),
    };
    for (const std::string& data : cases) {
        Json r = bet(data);
        // Cutting the text keeps a failure message readable when the case is the list of 201
        // lines.
        EXPECT_EQ(r["code"], "0") << data.substr(0, 120);
        EXPECT_EQ(r["msg"], "投注数据错误") << data.substr(0, 120);
    }
    // Checked once after the loop, so a bet recorded by any of the cases would show here.
    EXPECT_TRUE(dump()["bets"].empty());
}

TEST_F(PlanHost, DebitRefusesWhatTheWalletCannotPayAndTakesWhatItCan) {
    // Replaces the state SetUp() loaded, as debiting is a setting of the seed.
    load(planSeed(true));
    // 300 + 201 is 501 cents against a balance of 500. The order is judged by its total: the first
    // line alone would fit, but nothing is taken for it.
    Json r = bet(Json::array({line("3.00"), line("2.01")}).dump());
    EXPECT_EQ(r["code"], "0");
    EXPECT_EQ(r["msg"], "余额不足");
    EXPECT_EQ(st_.money.wallets[kPlanMember].balance, 500);
    // 300 + 200 is exactly the balance, so spending down to zero is allowed.
    EXPECT_EQ(bet(Json::array({line("3.00"), line("2.00")}).dump())["code"], "1");
    EXPECT_EQ(st_.money.wallets[kPlanMember].balance, 0);
    // No wallet at all: nothing to pay with.
    Json alice = call(kPlanOwner, "POST", "/api/v1/betting/addBetting",
                      "bettingData=" + percent(Json::array({line("1")}).dump()),
                      "application/x-www-form-urlencoded");
    EXPECT_EQ(alice["msg"], "余额不足");
}

// Loading the seed alone puts the plan into its group's room as a message from the plan's sender;
// no push is made here.
TEST_F(PlanHost, SeededPlanIsStoredAsAMessageEncodedOnThreeLevels) {
    const Room* room = st_.findRoom(kPlanGroup);
    ASSERT_TRUE(room);
    ASSERT_EQ(room->messages.size(), 1u);
    const Message& m = room->messages[0];
    EXPECT_EQ(m.msg_type, "plan");
    EXPECT_EQ(m.sender, kPlanOwner);
    Json body = Json::parse(m.msg);
    ASSERT_TRUE(body["betPlay"].is_string());
    ASSERT_TRUE(body["playHistory"].is_string());
    Json expected = planSeed(false)["plans"][0]["body"];
    // The seed keeps playId beside the body, and storing the message adds it to the body.
    expected["playId"] = "P1";
    Json decoded = decodePlan(m.msg);
    // Walks the expected keys only, so further keys in the stored body would not fail the test.
    for (auto& [k, v] : expected.items()) EXPECT_EQ(decoded[k], v) << k;
}

TEST_F(PlanHost, PlanControlPushesAKnownOrAFullPlanAndRefusesTheRest) {
    // Sends no session or random header: the control call is answered without them. Parsing here
    // does throw on a reply that is not JSON.
    auto control = [&](const Json& body) {
        Request req;
        req.method = "POST";
        req.target = "/__dev/plan";
        req.body = body.dump();
        return Json::parse(service_->handle(req, ServerInfo{}).reply.body);
    };
    // A playId by itself is enough when the plan is already known; its body comes from the state.
    Json known = control(Json{{"group_id", kPlanGroup}, {"playId", "P1"}});
    ASSERT_TRUE(known["ok"].get<bool>()) << known.dump();
    // A plan not seen before brings its own body and history, and the push also registers it, so
    // P9 can be paged at once.
    Json full = control(Json{
        {"group_id", kPlanGroup},
        {"sender", kPlanMember},
        {"body", {{"playId", "P9"}, {"betPlay", Json::array()}, {"playHistory", Json::array()}}},
        {"history", planRows(3)}});
    ASSERT_TRUE(full["ok"].get<bool>()) << full.dump();
    EXPECT_EQ(page("playId=P9&pageNum=1&pageSize=10")["data"]["rows"].size(), 3u);
    const Room* room = st_.findRoom(kPlanGroup);
    // One message came from the seed and one from each of the two pushes, so index 2 is P9.
    ASSERT_EQ(room->messages.size(), 3u);
    EXPECT_EQ(room->messages[2].sender, kPlanMember);
    // An empty list is encoded as well and arrives as the text "[]", not as an array.
    EXPECT_EQ(Json::parse(room->messages[2].msg)["betPlay"], "[]");
    // Pushing P1 again leaves one plan of that id to page.
    EXPECT_EQ(dump()["plans"].size(), 2u);

    // In order: an unknown plan, an unknown group, a body that is not an object, and a history
    // whose element is not an object.
    for (const Json& bad :
         {Json{{"group_id", kPlanGroup}, {"playId", "nope"}},
          Json{{"group_id", "2000000009"}, {"playId", "P1"}},
          Json{{"group_id", kPlanGroup}, {"body", "text"}},
          Json{{"group_id", kPlanGroup}, {"body", Json::object()}, {"history", Json::array({1})}}})
        EXPECT_FALSE(control(bad)["ok"].get<bool>()) << bad.dump();
    // The count is still 3, so a refused push leaves no message behind.
    EXPECT_EQ(room->messages.size(), 3u);
}

TEST_F(PlanHost, DumpOfPlansAndBetsLoadsBackToAnEqualDump) {
    // A bet has to exist before the dump, or the comparison would say nothing about bets.
    ASSERT_EQ(bet(Json::array({line("2.50")}).dump())["code"], "1");
    Json first = dump();
    load(first);
    EXPECT_EQ(dump(), first);
    EXPECT_EQ(st_.findRoom(kPlanGroup)->messages.size(), 1u);  // the plan is not stored twice
    // Three rows on page 3 mean that all 23 history rows came through the dump.
    EXPECT_EQ(page("playId=P1&pageNum=3&pageSize=10")["data"]["rows"].size(), 3u);
    // The next order id does not repeat the loaded one.
    Json r = bet(Json::array({line("1")}).dump());
    EXPECT_NE(r["data"]["orderId"], first["bets"][0]["orderId"]);
}

// Applies one JSON Patch per case to a good seed, so just the named field is wrong, and expects
// load() to report its path, index included.
TEST(PlanSeed, BrokenPlanEntriesNameTheirField) {
    struct Case {
        const char* patch;
        const char* error;
    } cases[] = {
        {R"([{"op": "remove", "path": "/plans/0/playId"}])", "seed.plans[0].playId"},
        {R"([{"op": "replace", "path": "/plans/0/group_id", "value": "2000000009"}])",
         "seed.plans[0].group_id"},
        {R"([{"op": "replace", "path": "/plans/0/sender", "value": "10000009"}])",
         "seed.plans[0].sender"},
        {R"([{"op": "replace", "path": "/plans/0/body", "value": []}])", "seed.plans[0].body"},
        {R"([{"op": "replace", "path": "/plans/0/history", "value": [1]}])",
         "seed.plans[0].history"},
        {R"([{"op": "replace", "path": "/settings/bets_debit", "value": "yes"}])",
         "seed.settings.bets_debit"},
    };
    for (const Case& c : cases) {
        // A fresh State per case keeps a failed load from affecting the next one.
        State st;
        auto error = st.load(planSeed(false).patch(Json::parse(c.patch)));
        ASSERT_TRUE(error) << c.patch;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
}

}  // namespace

namespace testing {
namespace {

// Uses the server fixture instead of a bare Service, because a pushed frame can only be observed
// on an open socket.
class PlanPush : public DevhostTest {};

TEST_F(PlanPush, PushedPlanFrameDecodesIntoTheSeededBody) {
    startWith(planSeed(false));
    const std::string token = sessionFor(kPlanMember);
    // The socket must be open before the push, as the test waits for the frame on this connection.
    WsClient ws(server_->port(), "/ws/v3?token=" + token);
    ASSERT_EQ(ws.status(), 101);
    auto r = control("/__dev/plan", Json{{"group_id", kPlanGroup}, {"playId", "P1"}});
    ASSERT_EQ(json(r)["ok"], true) << r.body;
    WsEvent e = ws.next();
    ASSERT_EQ(e.kind, WsEvent::Kind::Frame);
    Json frame = Json::parse(e.text);
    EXPECT_EQ(frame["msg_type"], "plan");
    EXPECT_EQ(frame["chatroom"], kPlanGroup);
    Json decoded = decodePlan(frame["msg"]);
    // Equality here includes isPrize staying "1" in one entry and 2 in the other.
    EXPECT_EQ(decoded["playHistory"], planSeed(false)["plans"][0]["body"]["playHistory"]);
    EXPECT_EQ(decoded["betPlay"][0]["bettingCount"], 2);
    EXPECT_EQ(decoded["playId"], "P1");
}

#ifdef DEVHOST_DEFAULT_SEED
// Dave signs in to plans and shares in his hiking group and in his chat with Eve.
TEST_F(PlanPush, DefaultSeedShowsDavePlansSlipsAndAReport) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    startWith(Json::parse(text.str()), true, shippedSeedFolder());
    const std::string token = sessionFor("10000004");
    // Fetches a room's messages with an empty msg_id. The callers accept the data either as a bare
    // array or as an object with a "list" member.
    auto history = [&](const std::string& room) {
        Json r = json(post("/api/srvc/v2/msgListGet",
                           Json{{"d", {{"chatroom", room}, {"msg_id", ""}}}}, token));
        EXPECT_EQ(r["s"], "1") << r.dump();
        return r["d"];
    };
    std::map<std::string, int> types;
    Json group = history("2000000002");
    for (const Json& m : group.is_array() ? group : group.value("list", Json::array()))
        types[m.value("msg_type", "")]++;
    EXPECT_EQ(types["plan"], 2) << group.dump().substr(0, 400);
    EXPECT_EQ(types["share"], 2);

    // P1001 pages 10, 10, 3.
    for (auto [pageNum, rows] : {std::pair{1, 10}, {2, 10}, {3, 3}, {4, 0}}) {
        auto r =
            client().send("GET",
                          "/api/v1/chat/getPushPlayListFront?playId=P1001&pageSize=10&pageNum=" +
                              std::to_string(pageNum),
                          "", api(token));
        EXPECT_EQ(json(r)["data"]["rows"].size(), static_cast<size_t>(rows)) << pageNum;
    }
    // The chat's id is the two user ids joined, 10000004 and 10000005.
    Json pair = history("1000000410000005");
    bool stakeSlip = false;
    // A share's msg is JSON text of its own; the type is tested first so that other messages are
    // not parsed.
    for (const Json& m : pair.is_array() ? pair : pair.value("list", Json::array()))
        if (m.value("msg_type", "") == "share" && Json::parse(m.value("msg", "{}"))["betType"] == 1)
            stakeSlip = true;
    EXPECT_TRUE(stakeSlip) << pair.dump().substr(0, 400);
}
#endif

}  // namespace
}  // namespace testing
}  // namespace devhost
