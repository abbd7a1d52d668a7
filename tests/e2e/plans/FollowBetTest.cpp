// Following a shared slip through the real HTTP layer against the local
// service host: the lines arrive as sent, and every outcome is told truthfully.
#include <memory>
#include <mutex>

#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "Foundation/URLSession/NSURLSessionTask.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "modules/plans/Model/KBFollowBet.h"
#include "modules/plans/Model/KBStakeEditing.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// With bets_debit on, a bet is paid from the wallet. The 100 yuan cover the edited slip, which
// comes to 18 + 1 + 20 = 39, and the outcome test lowers the balance to make the same slip fail.
devhost::Json followSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "bets_debit": true},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice",
       "wallet": {"balance": "100.00"}}
    ]
  })");
}

// Eve's slip as the default seed shares it: multiple mode, three lines.
const char* kSlip = R"({"type": 1, "username": "Eve", "betType": 2, "data": [
  {"lotteryCode": "CQSSC", "playDetailCode": "20261217-058", "bettingNumber": "1,3,5", "bettingCount": "3",
   "bettingAmount": "12.00", "bettingPoint": "-1", "bettingUnit": "1", "bettingIssue": "20261217058",
   "graduationCount": "2", "lotteryName": "重庆时时彩", "betDetail": ["a", "b", "c"]},
  {"lotteryCode": "CQSSC", "playDetailCode": "20261217-058", "bettingNumber": "大", "bettingCount": "5",
   "bettingAmount": "1.00", "bettingPoint": "-1", "bettingUnit": "0.1", "bettingIssue": "20261217058",
   "graduationCount": "1"},
  {"lotteryCode": "CQSSC", "playDetailCode": "20261217-058", "bettingNumber": "2,4", "bettingCount": "1",
   "bettingAmount": "20.00", "bettingPoint": "-1", "bettingUnit": "1", "bettingIssue": "20261217058",
   "graduationCount": "10"}]})";

class FollowBetE2ETest : public HttpE2ETest {
  protected:
    void SetUp() override {
        HttpE2ETest::SetUp();
        server_->withState([](devhost::State& st) { ASSERT_FALSE(st.load(followSeed())); });
        auto login = signIn("M000000001", kPassword);
        ASSERT_TRUE(login && !login->error());
    }

    // The text the member would be shown; "(none)" when nothing is shown.
    std::string follow(const KBShareZDModel& slip) {
        // Shared with the closure, so a late completion never writes into a
        // finished test's stack.
        struct Told {
            // Kept apart from the text, because a completion without text is a valid outcome and
            // must still end the wait.
            bool done = false;
            std::optional<std::string> text;
        };
        auto told = std::make_shared<Told>();
        kb_followSlip(slip, [told](std::optional<std::string> t) {
            told->text = std::move(t);
            told->done = true;
        });
        EXPECT_TRUE(platform::testing::waitFor([&] { return told->done; }, 10));
        // A completion that never came would also read "(none)", but the expectation above has
        // failed the test by then.
        return told->text.value_or("(none)");
    }

    // One element per accepted bet, each holding that bet's lines, so all[0][1] is the second line
    // of the first bet.
    devhost::Json bets() {
        devhost::Json out;
        server_->withState([&](devhost::State& st) {
            out = devhost::Json::array();
            for (const auto& b : st.plans.bets) out.push_back(b.lines);
        });
        return out;
    }

    void faultOnce(const devhost::Json& action) {
        fault("POST", "/api/v1/betting/addBetting", action);
    }

    KBShareZDModel editedSlip() {
        auto slip = KBShareZDModel::cofigJson(kSlip);
        EXPECT_TRUE(slip);
        KBShareZDModel copy = kb_workingCopy(*slip);
        KBStakeRow first, second;
        first.multiple = second.multiple = true;
        first.fill(copy, 0);
        second.fill(copy, 1);
        first.add(copy, 0);
        // The line already has the unit 0.1, so the pick must leave both the unit and the amount
        // of 1.00 as they were.
        second.pickUnit(copy, 1, KBStakeRow::Jiao);
        kb_recount(copy, "2");
        return copy;
    }
};

TEST_F(FollowBetE2ETest, EditedSlipReachesTheHostAsSent) {
    KBShareZDModel copy = editedSlip();
    EXPECT_EQ(follow(copy), "跟投成功");
    devhost::Json all = bets();
    ASSERT_EQ(all.size(), 1u);
    // The client's lines are dumped and parsed again so that both sides are the same JSON type and
    // are compared by value.
    EXPECT_EQ(all[0], devhost::Json::parse(kb_bettingLines(copy).dump()));
    EXPECT_EQ(all[0][0]["graduationCount"], "3");
    EXPECT_EQ(all[0][0]["bettingAmount"], "18.00");
    EXPECT_EQ(all[0][1]["bettingUnit"], "0.1");
    EXPECT_EQ(all[0][1]["bettingAmount"], "1.00");
    EXPECT_EQ(all[0][2]["bettingPoint"], "-1");
    // The request went to the partner path as a form with its one field.
    auto log = requestLog("/api/v1/betting/addBetting");
    ASSERT_EQ(log.size(), 1u);
    // The log entry lists the names of the form fields; what bettingData held is checked through
    // the stored bet above.
    EXPECT_EQ(log[0].body["fields"], devhost::Json::array({"bettingData"}));
}

// A dropped connection and an error status share one text saying that no result was received,
// since the client cannot know whether the bet was placed. The canned replies give the code once
// as text and once as a number, and with an empty message the client has to supply its own
// wording.
TEST_F(FollowBetE2ETest, OutcomesAreToldTruthfully) {
    struct Case {
        const char* name;
        devhost::Json action;  // null: no fault
        const char* shown;
    } cases[] = {
        {"refused for the balance", nullptr, "余额不足"},
        {"refusal without a message",
         {{"reply", {{"code", "0"}, {"msg", ""}, {"data", {}}}}},
         "跟投失败"},
        {"success without a message",
         {{"reply", {{"code", 1}, {"msg", ""}, {"data", {}}}}},
         "跟投成功"},
        {"dropped before the reply", {{"drop", "before_reply"}}, "未收到跟投结果"},
        {"error status", {{"status", 500}, {"body", "oops"}}, "未收到跟投结果"},
    };
    // 18 + 1 + 20 yuan is more than what Alice has left.
    server_->withState([](devhost::State& st) { st.money.wallets["10000001"].balance = 3000; });
    KBShareZDModel copy = editedSlip();
    for (const Case& c : cases) {
        if (!c.action.is_null()) faultOnce(c.action);
        EXPECT_EQ(follow(copy), c.shown) << c.name;
    }
    // Holds even after the success row, because that reply was canned and no bet was stored for
    // it.
    EXPECT_TRUE(bets().empty());
}

// The reply is held for 4 s against a limit of 1 s. The transport already shows its own box, so
// the follow code hands over no text and the member is not told twice.
TEST_F(FollowBetE2ETest, TimeOutShowsOnlyTheTransportsBox) {
    RXSessionManager::shared()->setTimeoutInterval(1);
    faultOnce({{"delay_ms", 4000}});
    auto slip = KBShareZDModel::cofigJson(kSlip);
    EXPECT_EQ(follow(*slip), "(none)");
    EXPECT_EQ(prompter_->titles, std::vector<std::string>{RXTransportAlerts::kTimeoutTitle});
}

// The page's text as a browser would fetch it from the host.
std::string fetchPage(const std::string& url) {
    // The completion may run on another thread than the wait, so both sides take the lock. done is
    // set after the body under that same lock, and whoever sees it true also sees the whole text.
    struct Fetched {
        std::mutex lock;
        bool done = false;
        std::string body;
    };
    auto out = std::make_shared<Fetched>();
    auto u = NSURL::URLWithString(url);
    EXPECT_TRUE(u) << url;
    if (!u) return {};
    auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
        NSURLRequest::requestWithURL(*u),
        [out](const NSData& data, const NSHTTPURLResponse*, const NSError*) {
            std::lock_guard lock(out->lock);
            // Copies the bytes out, as the text is needed after the completion has returned.
            out->body.assign(reinterpret_cast<const char*>(data.bytes()), data.length());
            out->done = true;
        });
    // A data task is created suspended; without this call the wait would run out.
    task->resume();
    EXPECT_TRUE(platform::testing::waitFor([&] {
        std::lock_guard lock(out->lock);
        return out->done;
    }));
    std::lock_guard lock(out->lock);
    return out->body;
}

// What the applet test page posts for one of its triggers, from the block the
// deterministic web engine reads.
std::string postedBody(const std::string& html, const std::string& trigger) {
    // If the opening tag is missing, the second search starts at npos and finds nothing either, so
    // one check after both is enough.
    const std::string open = "<script type=\"application/x-pf-fake\">";
    const size_t a = html.find(open), b = html.find("</script>", a);
    if (a == std::string::npos || b == std::string::npos) return {};
    // Parsing without exceptions turns malformed text into a discarded value, which fails the
    // object test below and ends as an empty body.
    auto block =
        devhost::Json::parse(html.substr(a + open.size(), b - a - open.size()), nullptr, false);
    if (!block.is_object() || !block["triggers"].contains(trigger)) return {};
    // Takes the first post listed for the trigger.
    return block["triggers"][trigger][0].value("body", "");
}

TEST_F(FollowBetE2ETest, TheSlipTheAppletPageSharesReadsAndFollowsAsItIs) {
    const std::string html = fetchPage(apiHost() + "/__applet/index.html");
    const auto slip = KBShareZDModel::cofigJson(postedBody(html, "shareWebChangLongAssistantData"));
    ASSERT_TRUE(slip) << "the page's slip does not read as a slip";
    EXPECT_TRUE(slip->followable());
    EXPECT_TRUE(slip->editable());
    for (const char* trigger : {"shareWebNoteData", "shareWebRecordData"})
        EXPECT_TRUE(KBShareDataModel::cofigJson(postedBody(html, trigger))) << trigger;
    EXPECT_FALSE(KBShareZDModel::cofigJson(postedBody(html, "notJson")));

    // The slip is followed as read, with no working copy and no recount, so the stored lines must
    // equal those of the shared slip itself.
    EXPECT_EQ(follow(*slip), "跟投成功");
    ASSERT_EQ(bets().size(), 1u);
    EXPECT_EQ(bets()[0], devhost::Json::parse(kb_bettingLines(*slip).dump()));
}

}  // namespace
}  // namespace e2e
