// Plans and shared bet slips in the app a person runs: the run command's
// headless mode (devhost with the default seed on a free loopback port,
// phoneclient against it), driven only through the control socket, with the
// host's controls pushing plans and messages and changing its answers.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace plans_e2e {

namespace fs = std::filesystem;
using e2eapp::Frame;
using e2eapp::frameOf;

constexpr const char* kUserId = "10000004";
// Dave's group with Grace's plans, Eve's slip and Frank's report.
constexpr const char* kGroupName = "周末徒步";
constexpr const char* kGroupId = "2000000002";
constexpr const char* kGrace = "10000007";
constexpr const char* kEve = "10000005";
constexpr const char* kBetPath = "/api/v1/betting/addBetting";
constexpr const char* kPlanPagePath = "/api/v1/chat/getPushPlayListFront";

// The query value `key` of a logged request target, empty when absent.
std::string queryValue(const std::string& target, const std::string& key) {
    const auto q = target.find('?');
    if (q == std::string::npos) return "";
    size_t at = q + 1;
    while (at < target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return "";
}

// A plan body as the host's push writes it: "betPlay" and "playHistory"
// are JSON texts of lists of JSON texts of objects.
std::string encodedPlan(JsonValue body) {
    for (const char* key : {"betPlay", "playHistory"}) {
        if (!body.contains(key) || !body[key].is_array()) continue;
        JsonValue texts = JsonValue::array();
        for (const auto& e : body[key]) texts.push_back(e.dump());
        body[key] = texts.dump();
    }
    return body.dump();
}

// The three lines of a slip, as Eve's seeded one.
JsonValue slipLine(const std::string& number, const std::string& amount) {
    return {{"lotteryCode", "CQSSC"},     {"playDetailCode", "20261218-001"},
            {"bettingNumber", number},    {"bettingCount", "1"},
            {"bettingAmount", amount},    {"bettingPoint", "-1"},
            {"bettingUnit", "1"},         {"bettingIssue", "20261218001"},
            {"graduationCount", "1"},     {"lotteryType", "ssc"},
            {"lotteryName", "重庆时时彩"}};
}

// The button of a slip card.
const JsonValue kSlipButton = {{"text", "查看"}, {"className", "UIButton"}};

class PlansEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    JsonValue waitForClass(const std::string& cls, double seconds = 20) {
        return drive({{"cmd", "wait"}, {"className", cls}, {"timeout", seconds}});
    }
    bool showsContaining(const std::string& text) {
        return !find({{"textContains", text}}).empty();
    }
    void tapCentre(const Frame& f) { tapAt(f[0] + f[2] / 2, f[1] + f[3] / 2); }
    // Waits until `text` shows, at most `seconds`; true when it did.
    bool appears(const std::string& text, double seconds) {
        return platform::testing::waitFor([&] { return shows(text); }, seconds);
    }

    // The first view `query` finds once its frame stops moving.
    std::optional<Frame> resting(const JsonValue& query) {
        settle();
        std::optional<Frame> last;
        for (int i = 0; i < 100; ++i) {
            const auto views = find(query);
            std::optional<Frame> now;
            if (!views.empty()) now = frameOf(views[0]);
            if (i > 0 && now == last) return now;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        return last;
    }
    // The frames of every view of `cls`, top to bottom.
    std::vector<Frame> framesOf(const std::string& cls) {
        std::vector<Frame> out;
        for (const auto& v : find({{"className", cls}})) out.push_back(frameOf(v));
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
        return out;
    }
    // The lowest view of `cls` once the chat rests: the newest message's.
    std::optional<Frame> newest(const std::string& cls) {
        settle();
        std::optional<Frame> last;
        for (int i = 0; i < 100; ++i) {
            const auto frames = framesOf(cls);
            std::optional<Frame> now;
            if (!frames.empty()) now = frames.back();
            if (i > 0 && now && now == last) return now;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        return last;
    }

    void signInAndOpen(const std::string& chat) {
        signIn();
        openChat(chat);
    }
    // Opens the chat `chat` names in the chats list.
    void openChat(const std::string& chat) {
        waitFor(chat);
        for (int i = 0; i < 3 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            tap(chat);
            (void)client_->command(
                JsonValue{{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 8}});
        }
        waitForClass("KBChatBar");
    }

    // Swipes the open chat until a view `query` finds rests between the
    // navigation bar and the input bar; its frame.
    // `newer`: a view not listed yet is below (newer), else above (older).
    std::optional<Frame> bringIntoView(const JsonValue& query, bool newer = false) {
        for (int i = 0; i < 16; ++i) {
            const auto at = resting(query);
            if (at && (*at)[1] >= 70 && (*at)[1] + (*at)[3] <= 610) return at;
            const bool below = at ? (*at)[1] > 300 : newer;
            drive({{"cmd", "swipe"},
                   {"from", {187, below ? 450 : 250}},
                   {"to", {187, below ? 250 : 450}},
                   {"seconds", 0.6}});
        }
        return std::nullopt;
    }

    void fault(const std::string& path, const JsonValue& action, int count = 1) {
        host("/__dev/fault",
             {{"match", {{"path", path}}}, {"count", count}, {"action", action}});
    }
    std::vector<std::string> pagesAsked() {
        std::vector<std::string> out;
        for (const auto& c : calls(kPlanPagePath))
            out.push_back(queryValue(c.value("target", ""), "pageNum"));
        return out;
    }
    JsonValue bets() {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("seed")) return JsonValue::array();
        return body["seed"].value("bets", JsonValue::array());
    }
    // A message the host stores in Dave's group and pushes.
    void groupMessage(const std::string& sender, const std::string& type, const JsonValue& field,
                      const JsonValue& value) {
        JsonValue m = {{"chatroom", kGroupId}, {"sender", sender}, {"msg_type", type}};
        m[field.get<std::string>()] = value;
        host("/__dev/message", m);
    }

    // `sender` shares a report whose stake reads "标记<n>", and it shows:
    // everything sent before it has arrived.
    bool marked(const char* sender, int n) {
        const std::string marker = "标记" + std::to_string(n);
        groupMessage(sender, "share", "body",
                     {{"type", 2}, {"username", "M"}, {"data", {{{"betAmount", marker}}}}});
        const bool shown = appears(marker, 20);
        turns(5);
        return shown;
    }
    // Back from the records list to the chat, once the move has ended.
    void backToChat() {
        drive({{"cmd", "tapBack"}});
        waitForClass("KBChatBar");
        ASSERT_TRUE(platform::testing::waitFor([&] { return !shows("中奖记录"); }, 10));
        settle();
    }
    // Waits until the records list alone shows (the chat under it gone).
    void recordsShown() {
        waitFor("中奖记录");
        ASSERT_TRUE(platform::testing::waitFor(
            [&] { return find({{"className", "KBChatBar"}}).empty(); }, 10));
    }
    // The records list's rows: the last row index the table can show + 1.
    // Bringing the last rows on screen can start the next page, so the
    // host holds its next page answer back while they are counted.
    size_t recordRows(bool hold = true) {
        if (hold) fault(kPlanPagePath, {{"delay_ms", 3000}});
        size_t n = 0;
        while (n < 600 && client_
                              ->command(JsonValue{{"cmd", "scrollTable"},
                                                  {"className", "UITableView"},
                                                  {"row", int(n)}})
                              .value("ok", false))
            ++n;
        return n;
    }
    // The newest plan bubble once it is `height` high (the newest message).
    std::optional<Frame> newestPlanOf(double height) {
        std::optional<Frame> found;
        (void)platform::testing::waitFor(
            [&] {
                found = newest("KBChatPlanMessageView");
                return found && (*found)[3] == height;
            },
            20);
        return found;
    }
    // Drags the records list up by most of a screen.
    void scrollRecordsUp() {
        drive({{"cmd", "swipe"}, {"from", {187, 560}}, {"to", {187, 120}}, {"seconds", 0.3}});
    }
    // Scrolls, one drag at a time, until the list has asked for `count`
    // pages in all (each drag waits for the page it may start).
    bool scrollUntilAsked(size_t count) {
        for (int i = 0; i < 20; ++i) {
            if (pagesAsked().size() >= count) return true;
            scrollRecordsUp();
            (void)platform::testing::waitFor([&] { return pagesAsked().size() >= count; }, 2);
        }
        return pagesAsked().size() >= count;
    }

    // Opens the popup of the slip card `query` finds in the open chat.
    void openSlip(const JsonValue& card) {
        const auto at = bringIntoView(card);
        ASSERT_TRUE(at) << "the slip's card came into view";
        tapCentre(*at);
        waitForClass("ZVShareModifyShowView", 10);
    }
    // Taps the "查看" button of the card whose issue line reads `issue`.
    void tapSlipButtonOf(const std::string& issue) {
        const auto label = resting({{"text", issue}});
        ASSERT_TRUE(label) << issue;
        for (const auto& b : find(kSlipButton)) {
            const Frame f = frameOf(b);
            if (f[1] > (*label)[1] - 15 && f[1] < (*label)[1] + 15) {
                tapCentre(f);
                return;
            }
        }
        ADD_FAILURE() << "no button beside " << issue;
    }
    // From the signed-in tabs: the applet card, its page, its slip share
    // button, the chooser's pick of `chat`, sent; then back to the chats.
    void shareAppletSlipTo(const std::string& chat) {
        drive({{"cmd", "tapTab"}, {"index", 3}});
        drive({{"cmd", "wait"}, {"className", "ZVAppletsRootVcCell"}, {"timeout", 20}});
        settle();
        drive({{"cmd", "tap"}, {"className", "ZVAppletsRootVcCell"}});
        ASSERT_TRUE(until([&] {
            return !find({{"className", "WKWebView"}}).empty();
        })) << "the applet page opened";
        settle();
        drive({{"cmd", "web"}, {"trigger", "shareWebChangLongAssistantData"}});
        waitFor("选择一个分享");
        waitFor("最近聊天");
        for (int i = 0; i < 4 && !shows(chat); ++i) {
            drive({{"cmd", "swipe"}, {"from", {187, 520}}, {"to", {187, 200}}, {"seconds", 0.4}});
            settle();
        }
        tap(chat);
        settle();
        waitFor("下一步(1)", 10);
        tap("下一步(1)");
        waitFor("发送消息成功", 15);
        for (int i = 0; i < 5 && command({{"cmd", "tapBack"}}).value("ok", false); ++i) settle();
        drive({{"cmd", "tapTab"}, {"index", 0}});
    }
    bool popupShown() { return !find({{"className", "ZVShareModifyShowView"}}).empty(); }
    // The "+" controls (or another exact text) of the editor, top to bottom.
    std::vector<Frame> editorControls(const std::string& text) {
        std::vector<Frame> out;
        for (const auto& v : find({{"text", text}})) out.push_back(frameOf(v));
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
        return out;
    }
};

// A plan pushed while the group is open shows as a full bubble; a tap opens
// its records, paged to the end by scrolling; back, the chat is unchanged.
TEST_F(PlansEndToEndTest, APlanPushedLiveOpensItsRecordsPagedToTheEnd) {
    signInAndOpen(kGroupName);
    waitForClass("KBChatPlanMessageView");
    // The newest message is P1002 (one-line forecasts): 250 × 211.
    ASSERT_TRUE(newestPlanOf(211));
    host("/__dev/plan", {{"group_id", kGroupId}, {"playId", "P1001"}});
    // Three forecasts, the last on two lines (2 × 56), and a two-line
    // description (2 × 14): 112 + 70 + 28 + 100.
    const auto bubble = newestPlanOf(310);
    ASSERT_TRUE(bubble && (*bubble)[3] == 310.0) << "the pushed plan is the newest bubble";
    EXPECT_EQ((*bubble)[2], 250.0);
    auto inside = [&](const std::string& text) {
        for (const auto& v : find({{"text", text}})) {
            const Frame f = frameOf(v);
            if (f[1] >= (*bubble)[1] && f[1] + f[3] <= (*bubble)[1] + (*bubble)[3] + 1) return true;
        }
        return false;
    };
    for (const char* text : {"重庆时时彩", "命中率68% 今日胜率75%", "20261217057期",
                             "20261217058期", "20261217059期", "中", "不中", "等待", "我要跟投"})
        EXPECT_TRUE(inside(text)) << text;
    // The last forecast on its two lines: the play type once per item.
    EXPECT_TRUE(inside("定位胆 定位胆 定位胆"));
    EXPECT_TRUE(inside("1 3 5"));
    screenshot("e2e_plan_live.png");

    tapAt((*bubble)[0] + 60, (*bubble)[1] + 40);
    recordsShown();
    waitForClass("KBPlanTableViewCell");
    ASSERT_TRUE(platform::testing::waitFor([&] { return pagesAsked().size() == 1; }, 10));
    EXPECT_EQ(recordRows(), 10u);
    screenshot("e2e_plan_records_first.png");

    // Scrolled to its end, the list asks for pages 2 and 3 and stops.
    // Each drag's glide ends before the next: the list asks for a page
    // once it comes to rest at its end.
    for (int i = 0; i < 30 && !shows("没有更多了"); ++i) {
        scrollRecordsUp();
        settle();
    }
    ASSERT_TRUE(appears("没有更多了", 10));
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(recordRows(), 23u);
    screenshot("e2e_plan_records_end.png");
    scrollRecordsUp();
    settle();
    EXPECT_EQ(pagesAsked().size(), 3u) << "nothing is asked past the end";
    screenshot("e2e_plan_records_no_more.png");

    backToChat();
    const auto again = newest("KBChatPlanMessageView");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *bubble) << "the chat is as it was";
}

// The records list when the host fails: a refused first page shows its
// message and nothing else; a refused or unanswered later page keeps the
// rows and is asked again.
TEST_F(PlansEndToEndTest, APlansRecordsKeepTheirRowsWhenAPageFails) {
    signInAndOpen(kGroupName);
    auto openNewestPlan = [&] {
        const auto bubble = newest("KBChatPlanMessageView");
        ASSERT_TRUE(bubble);
        tapAt((*bubble)[0] + 60, (*bubble)[1] + 40);
        recordsShown();
    };
    waitForClass("KBChatPlanMessageView");
    // The newest plan is P1002 (2 rows): push P1001 so the newest pages.
    host("/__dev/plan", {{"group_id", kGroupId}, {"playId", "P1001"}});
    const auto pushed = newestPlanOf(310);
    ASSERT_TRUE(pushed && (*pushed)[3] == 310.0);

    // The first page refused.
    fault(kPlanPagePath, {{"reply", {{"code", "0"}, {"msg", "计划不存在"}}}});
    openNewestPlan();
    ASSERT_TRUE(appears("计划不存在", 10));
    screenshot("e2e_plan_records_refused.png");
    EXPECT_EQ(recordRows(false), 0u);
    EXPECT_FALSE(shows("没有更多了"));
    EXPECT_TRUE(find({{"className", "KBPlanTableViewCell"}}).empty());
    backToChat();

    // A refused second page: the ten rows stay, the next scroll asks page 2
    // again and gets it.
    openNewestPlan();
    waitForClass("KBPlanTableViewCell");
    const size_t asked = pagesAsked().size();
    // The host refuses page 2, then holds its next answer back a while:
    // the list still moving may ask again at once.
    fault(kPlanPagePath, {{"reply", {{"code", "0"}, {"msg", "稍后再试"}}}});
    fault(kPlanPagePath, {{"delay_ms", 4000}});
    ASSERT_TRUE(scrollUntilAsked(asked + 1));
    ASSERT_TRUE(appears("稍后再试", 10));
    EXPECT_EQ(recordRows(false), 10u);
    ASSERT_TRUE(scrollUntilAsked(asked + 2));
    auto pages = pagesAsked();
    EXPECT_EQ(pages[asked], "2");
    EXPECT_EQ(pages[asked + 1], "2") << "the refused page is asked again";
    std::this_thread::sleep_for(std::chrono::seconds(5));
    turns(3);

    // Page 3 unanswered (every try: the HTTP layer may try a dropped
    // connection once more): the network text, the rows stay, a retry
    // succeeds once the host answers again.
    fault(kPlanPagePath, {{"drop", "before_reply"}}, -1);
    const size_t asked3 = pagesAsked().size();
    EXPECT_EQ(recordRows(false), 20u);
    ASSERT_TRUE(scrollUntilAsked(asked3 + 1));
    ASSERT_TRUE(appears("网络异常，请稍后重试", 20));
    screenshot("e2e_plan_records_no_reply.png");
    EXPECT_EQ(devhost::testing::TestClient(port_).send("DELETE", "/__dev/fault").status, 200);
    // The rows stay; a retry that slipped in after the fault was lifted may
    // already have added the last page.
    EXPECT_GE(recordRows(), 20u);
    for (int i = 0; i < 20 && !shows("没有更多了"); ++i) {
        scrollRecordsUp();
        settle();
    }
    ASSERT_TRUE(appears("没有更多了", 10));
    EXPECT_EQ(recordRows(), 23u);
    pages = pagesAsked();
    EXPECT_EQ(pages.back(), "3");
}

// Plan messages whose bodies are broken or huge still show a bubble each,
// sized from what could be read, and the chat keeps working.
TEST_F(PlansEndToEndTest, HostilePlanBodiesShowBoundedBubblesAndTheChatKeepsScrolling) {
    signInAndOpen(kGroupName);
    waitForClass("KBChatPlanMessageView");
    const JsonValue entry = {{"isPrize", "1"}, {"issue", "20261218001"},
                             {"predictionResult", "1 2"}, {"playType", "定位胆"}};
    const JsonValue bet = {{"lotteryName", "北京赛车"}, {"playType", "冠军"}};
    // Empty entries and a plain description keep the body under the
    // engine's 64 KB ceiling for a message's content.
    JsonValue hugeHistory = JsonValue::array();
    for (int i = 0; i < 5000; ++i) hugeHistory.push_back(JsonValue::object());
    hugeHistory.push_back(entry);
    std::string longText;
    for (int i = 0; i < 4000; ++i) longText += "abcd ";
    // Past the ceiling: full entries and a description of wide characters.
    JsonValue fullHistory = JsonValue::array();
    for (int i = 0; i < 1000; ++i) fullHistory.push_back(entry);
    std::string wideText;
    for (int i = 0; i < 20000; ++i) wideText += "计";
    struct Case {
        const char* name;
        std::string msg;
        double height;  // 0: checked apart; −1: never listed
    };
    const Case cases[] = {
        {"not JSON", "{not a plan", 170},
        {"no betPlay",
         encodedPlan({{"playName", "无投注"}, {"playHistory", JsonValue::array()}}), 170},
        {"object as playName",
         encodedPlan({{"playName", {{"a", 1}}}, {"betPlay", {bet}}, {"playHistory", {entry}}}),
         170},
        {"over the content ceiling",
         encodedPlan({{"playName", "巨量"},
                      {"betPlay", {bet}},
                      {"playHistory", fullHistory},
                      {"describePlay", wideText}}),
         -1},
        {"5000 entries and a long description",
         encodedPlan({{"playName", "巨量"},
                      {"betPlay", {bet}},
                      {"playHistory", hugeHistory},
                      {"describePlay", longText}}),
         0},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grace shares a report after each plan: once it shows, the plan
        // above it is the newest bubble.
        groupMessage(kGrace, "plan", "msg", c.msg);
        ASSERT_TRUE(marked(kGrace, ++serial));
        const auto bubble = newest("KBChatPlanMessageView");
        ASSERT_TRUE(bubble);
        EXPECT_EQ((*bubble)[2], 250.0);
        if (c.height < 0) {
            // The engine drops a message this large before it is stored:
            // no bubble, the previous one is still the newest.
            EXPECT_EQ((*bubble)[3], 170.0);
        } else if (c.height > 0) {
            EXPECT_EQ((*bubble)[3], c.height);
            if (std::string(c.name) == "not JSON") screenshot("e2e_plan_empty_form.png");
        } else {
            // Twenty entries counted at most: (20 − 1) × 41 + 70 + 100, and
            // the description's rows of 14.
            const double rest = (*bubble)[3] - (19 * 41 + 70 + 100);
            EXPECT_GT(rest, 14 * 100) << (*bubble)[3];
            EXPECT_EQ(std::fmod(rest, 14.0), 0.0) << (*bubble)[3];
        }
    }
    screenshot("e2e_plan_hostile.png");
    // The chat still scrolls: a swipe down moves the huge bubble.
    const auto before = newest("KBChatPlanMessageView");
    drive({{"cmd", "swipe"}, {"from", {187, 250}}, {"to", {187, 550}}, {"seconds", 0.4}});
    const auto after = newest("KBChatPlanMessageView");
    ASSERT_TRUE(before && after);
    EXPECT_NE((*after)[1], (*before)[1]);
    EXPECT_TRUE(shows(kGroupName));
}

// Eve's slip followed after editing: the card, the popup's texts, the
// editor's recount, the total brought back, and the bet the host keeps.
TEST_F(PlansEndToEndTest, ASlipEditedInTheEditorIsFollowedWithTheEditedLines) {
    signInAndOpen(kGroupName);
    const auto card = bringIntoView(kSlipButton);
    ASSERT_TRUE(card);
    // The card: the lottery, the play code with "期", the numbers, the
    // first line's amount as sent.
    for (const char* text : {"重庆时时彩", "20261217-058期", "1,3,5", "12.00"})
        EXPECT_TRUE(shows(text)) << text;
    screenshot("e2e_slip_card.png");

    openSlip(kSlipButton);
    for (const char* text : {"分享会员: Ev***e", "重庆时时彩: 1217058", "投注金额: 33.00元",
                             "投注内容:", "定位胆 万位 1,3,5\n大小单双 十位 大\n前三组六 2,4,6,8,9"})
        EXPECT_TRUE(shows(text)) << text;
    screenshot("e2e_slip_popup.png");

    tap("  修改");
    waitFor("修改分享注单金额");
    EXPECT_EQ(find({{"className", "ZVShareModifyViewCell"}}).size(), 3u);
    EXPECT_TRUE(shows("确认:  (33.00元)"));
    screenshot("e2e_slip_editor_multiple.png");
    const auto pluses = editorControls("+");
    ASSERT_EQ(pluses.size(), 3u);
    tapCentre(pluses[0]);  // multiple 2 → 3: 2 × 3 × 1 × 3 = 18.00
    EXPECT_TRUE(appears("确认:  (39.00元)", 5));
    const auto cents = editorControls("分");
    ASSERT_EQ(cents.size(), 3u);
    tapCentre(cents[1]);  // 0.1 → 0.01: 2 × 1 × 0.01 × 5 = 0.10
    EXPECT_TRUE(appears("确认:  (38.10元)", 5));
    tap("确认:  (38.10元)");
    EXPECT_TRUE(appears("投注金额: 38.10元", 5));
    EXPECT_FALSE(shows("修改分享注单金额"));

    const size_t betsBefore = bets().size();
    tap("我要跟投");
    EXPECT_TRUE(appears("跟投成功", 15));
    EXPECT_FALSE(popupShown());
    screenshot("e2e_slip_follow_toast.png");
    ASSERT_TRUE(platform::testing::waitFor([&] { return bets().size() == betsBefore + 1; }, 10));
    const JsonValue lines = bets().back().value("lines", JsonValue::array());
    ASSERT_EQ(lines.size(), 3u) << lines.dump();
    const char* multiples[] = {"3", "1", "10"};
    const char* units[] = {"1", "0.01", "1"};
    const char* amounts[] = {"18.00", "0.10", "20.00"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].value("graduationCount", ""), multiples[i]) << i;
        EXPECT_EQ(lines[i].value("bettingUnit", ""), units[i]) << i;
        EXPECT_EQ(lines[i].value("bettingAmount", ""), amounts[i]) << i;
        EXPECT_EQ(lines[i].value("bettingPoint", ""), "-1") << i;
    }
    const auto sent = calls(kBetPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"].value("fields", JsonValue::array()),
              JsonValue::array({"bettingData"}));
}

// Following when the host refuses, does not answer, answers too late; a
// double tap; a slip whose card lists other lines than it would bet.
TEST_F(PlansEndToEndTest, FollowFailuresAreToldTruthfullyAndNothingIsSentTwice) {
    signInAndOpen(kGroupName);
    auto follow = [&] {
        openSlip(kSlipButton);
        tap("我要跟投");
    };
    const size_t betsBefore = bets().size();

    fault(kBetPath, {{"reply", {{"code", "0"}, {"msg", "余额不足"}}}});
    follow();
    EXPECT_TRUE(appears("余额不足", 15));
    EXPECT_FALSE(shows("跟投成功"));
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(bets().size(), betsBefore);

    fault(kBetPath, {{"drop", "before_reply"}});
    follow();
    EXPECT_TRUE(appears("未收到跟投结果", 15));
    EXPECT_FALSE(shows("跟投成功"));
    EXPECT_FALSE(shows("网络异常，请稍后重试"));

    // Past the transport's time-out: its box alone.
    fault(kBetPath, {{"delay_ms", 16000}});
    follow();
    ASSERT_TRUE(appears("网络超时，请稍后重试", 25));
    EXPECT_FALSE(shows("未收到跟投结果"));
    EXPECT_FALSE(shows("跟投失败"));
    screenshot("e2e_follow_timeout.png");
    tap("确定");
    turns(3);
    EXPECT_FALSE(shows("未收到跟投结果"));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // A double tap: one request. (The late call above may have been
    // placed on the host after the app gave up on it.)
    const size_t betsBefore2 = bets().size();
    const size_t sentBefore = calls(kBetPath).size();
    openSlip(kSlipButton);
    const auto followButton = resting({{"text", "我要跟投"}, {"className", "UILabel"}});
    ASSERT_TRUE(followButton);
    drive({{"cmd", "doubleTap"},
           {"point", {(*followButton)[0] + (*followButton)[2] / 2,
                      (*followButton)[1] + (*followButton)[3] / 2}}});
    EXPECT_TRUE(appears("跟投成功", 15));
    turns(5);
    // Once the first tap has closed the popup, the second lands on the chat
    // below, which may hold a plan bubble: its records are no second bet.
    if (shows("中奖记录")) backToChat();
    EXPECT_EQ(calls(kBetPath).size(), sentBefore + 1);
    EXPECT_EQ(bets().size(), betsBefore2 + 1) << "the double tap placed one bet";

    // A slip whose second line cannot be read: the card lists three
    // contents, the slip holds two lines.
    JsonValue first = slipLine("1,2", "2.00");
    first["betType"] = "1";
    first["betDetail"] = {"定位胆 1,2", "定位胆 3", "定位胆 4"};
    groupMessage(kEve, "share", "body",
                 {{"type", 1},
                  {"username", "Eve"},
                  {"data", {first, 17, slipLine("4", "2.00")}}});
    // The chat was scrolled up to Eve's slip: down to the new card.
    const auto badCard = bringIntoView({{"text", "20261218-001期"}}, true);
    ASSERT_TRUE(badCard);
    const size_t sentBad = calls(kBetPath).size();
    tapSlipButtonOf("20261218-001期");
    waitForClass("ZVShareModifyShowView", 10);
    EXPECT_TRUE(shows("投注金额: 4.00元"));
    tap("  修改");
    turns(3);
    EXPECT_FALSE(shows("修改分享注单金额")) << "a slip that lists other lines is not edited";
    tap("我要跟投");
    EXPECT_TRUE(appears("数据有误~", 5));
    EXPECT_TRUE(popupShown()) << "the popup stays";
    screenshot("e2e_follow_bad_slip.png");
    turns(5);
    EXPECT_EQ(calls(kBetPath).size(), sentBad);
}

// The stake-mode slip of the Dave–Eve chat and Frank's report.
TEST_F(PlansEndToEndTest, AStakeModeSlipRecountsAndAReportOpensNothing) {
    signInAndOpen("小E");
    ASSERT_TRUE(appears("北京赛车", 10)) << "the Dave–Eve chat is open";
    openSlip(kSlipButton);
    EXPECT_TRUE(shows("投注金额: 16.00元"));
    tap("  修改");
    waitFor("修改分享注单金额");
    EXPECT_EQ(find({{"className", "ZVShareModifyViewCell"}}).size(), 2u);
    // Stake per bet: 10 ÷ 2 = 5 and 6 ÷ 3 = 2, in 元, without unit tags.
    EXPECT_TRUE(shows("5"));
    EXPECT_TRUE(shows("2"));
    EXPECT_EQ(editorControls("元").size(), 2u);
    EXPECT_TRUE(editorControls("角").empty());
    EXPECT_TRUE(shows("确认:  (16.00元)"));
    screenshot("e2e_slip_editor_stake.png");
    const auto pluses = editorControls("+");
    ASSERT_EQ(pluses.size(), 2u);
    tapCentre(pluses[0]);  // stake 6 × 2 bets = 12
    EXPECT_TRUE(appears("6", 5));
    EXPECT_TRUE(appears("确认:  (18.00元)", 5));
    tap("确认:  (18.00元)");
    EXPECT_TRUE(appears("投注金额: 18.00元", 5));
    tap("关闭");
    turns(3);
    EXPECT_FALSE(popupShown());
    drive({{"cmd", "tapBack"}});
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return find({{"className", "KBChatBar"}}).empty(); }, 10));
    settle();

    // Frank's report in the group: its amounts as sent; taps on it, and on
    // Eve's slip outside its button, open nothing.
    openChat(kGroupName);
    const auto report = bringIntoView({{"className", "KBChatReuseRecordView"}});
    ASSERT_TRUE(report);
    for (const char* text : {"投注报告", "1280.00", "960.50", "-319.50"})
        EXPECT_TRUE(shows(text)) << text;
    screenshot("e2e_report_card.png");
    tapCentre(*report);
    turns(3);
    EXPECT_FALSE(popupShown());
    EXPECT_FALSE(shows("中奖记录"));
    const auto slip = bringIntoView({{"className", "KBChatShareMessageView"}});
    ASSERT_TRUE(slip);
    tapAt((*slip)[0] + 20, (*slip)[1] + 15);
    turns(3);
    EXPECT_FALSE(popupShown());
}

// Shares the host lets through broken or huge.
TEST_F(PlansEndToEndTest, HostileSharesShowCardsAndOpenNoBrokenPopup) {
    signInAndOpen(kGroupName);
    int serial = 0;
    // Eve shares a small slip after each share: once its issue shows,
    // everything before it has arrived.
    auto share = [&](const char* field, const JsonValue& value) {
        groupMessage(kEve, "share", field, value);
        const std::string marker = "标记" + std::to_string(++serial);
        groupMessage(kEve, "share", "body",
                     {{"type", 1},
                      {"username", "Eve"},
                      {"data", {{{"playDetailCode", marker}, {"lotteryName", "标记"}}}}});
        ASSERT_TRUE(appears(marker + "期", 20));
        turns(5);
    };
    const size_t sent = calls(kBetPath).size();

    // Not JSON: read as a report, a card with empty fields and no button.
    share("msg", JsonValue("{not a slip"));
    const auto report = newest("KBChatReuseRecordView");
    ASSERT_TRUE(report);
    for (const char* caption : {"投注金额", "中奖金额", "盈亏"}) EXPECT_TRUE(shows(caption));
    tapCentre(*report);
    turns(3);
    EXPECT_FALSE(popupShown());
    screenshot("e2e_share_hostile.png");

    // A slip whose "data" is not a list: its card shows empty fields; the
    // popup its button opens offers no editing and follows nothing.
    share("msg", JsonValue(JsonValue{{"type", 1}, {"data", "x"}}.dump()));
    const auto slips = framesOf("KBChatShareMessageView");
    ASSERT_GE(slips.size(), 2u);
    const Frame broken = slips[slips.size() - 2];  // the marker is the newest
    tapAt(broken[0] + 178, broken[1] + 42);          // its button
    turns(3);
    if (popupShown()) {
        EXPECT_FALSE(shows("  修改"));
        EXPECT_TRUE(shows("投注金额: 0.00元"));
        screenshot("e2e_popup_unreadable.png");
        tap("我要跟投");
        turns(3);
        if (popupShown()) tap("关闭");
        turns(3);
    }
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(calls(kBetPath).size(), sent);

    // A 200-line multiple-mode slip from a member with an emoji in the name.
    JsonValue lines = JsonValue::array();
    JsonValue details = JsonValue::array();
    for (int i = 0; i < 200; ++i) {
        // Short lines: the engine keeps messages up to 64 KB.
        lines.push_back({{"bettingNumber", std::to_string(i)},
                         {"bettingCount", "1"},
                         {"bettingAmount", "2.00"},
                         {"bettingUnit", "1"},
                         {"graduationCount", "1"}});
        details.push_back("定位胆 " + std::to_string(i));
    }
    lines[0]["betType"] = "2";
    lines[0]["playDetailCode"] = "20261218-001";
    lines[0]["lotteryName"] = "重庆时时彩";
    lines[0]["betDetail"] = details;
    share("body", {{"type", 1}, {"username", "😀Eve🌟"}, {"betType", 2}, {"data", lines}});
    EXPECT_TRUE(shows("20261218-001期"));
    tapSlipButtonOf("20261218-001期");
    waitForClass("ZVShareModifyShowView", 10);
    EXPECT_TRUE(shows("分享会员: 😀E***🌟")) << "the mask keeps the emoji whole";
    EXPECT_TRUE(shows("投注金额: 400.00元"));
    tap("  修改");
    waitFor("修改分享注单金额");
    const auto editor = resting({{"className", "ZVShareModifyView"}});
    ASSERT_TRUE(editor);
    EXPECT_EQ((*editor)[3], 667.0 - 40) << "capped at the window's height less 40";
    EXPECT_EQ((*editor)[1], 20.0) << "and centred";
    drive({{"cmd", "scrollTable"}, {"className", "ZVShareModifyView"}, {"row", 199}});
    turns(3);
    drive({{"cmd", "swipe"}, {"from", {187, 560}}, {"to", {187, 100}}, {"seconds", 0.3}});
    ASSERT_TRUE(appears("确认:  (400.00元)", 5));
    const auto confirm = resting({{"text", "确认:  (400.00元)"}});
    ASSERT_TRUE(confirm);
    EXPECT_LE((*confirm)[1] + (*confirm)[3], 20 + 627 + 1) << "the confirm line is reachable";
    screenshot("e2e_slip_editor_capped.png");
    tap("确认:  (400.00元)");
    EXPECT_TRUE(appears("投注金额: 400.00元", 5));
}

// The applet page's "分享注单" button in the "小程序" tab: the chooser sends
// the slip to the group; there its card opens the popup with the page's two
// lines, and following it bets exactly those lines.
TEST_F(PlansEndToEndTest, ASlipSharedFromTheAppletPageOpensThePopupInTheChosenChat) {
    signIn();
    shareAppletSlipTo(kGroupName);
    openChat(kGroupName);
    // The card: the page's lottery, its play code with "期", the first
    // line's numbers and amount.
    const std::string issue = "20261217-060期";
    ASSERT_TRUE(bringIntoView({{"text", issue}}, true)) << "the shared slip arrived";
    for (const char* text : {"重庆时时彩", "1,3,5", "6.00"}) EXPECT_TRUE(shows(text)) << text;
    tapSlipButtonOf(issue);
    waitForClass("ZVShareModifyShowView", 10);
    for (const char* text :
         {"分享注单", "分享会员: pl***1", "重庆时时彩: 1217060", "投注金额: 8.00元",
          "投注内容:", "  修改", "定位胆 万位 1,3,5\n大小单双 十位 大"})
        EXPECT_TRUE(shows(text)) << text;
    screenshot("e2e_applet_slip_popup.png");

    const size_t betsBefore = bets().size();
    tap("我要跟投");
    EXPECT_TRUE(appears("跟投成功", 15));
    EXPECT_FALSE(popupShown());
    ASSERT_TRUE(platform::testing::waitFor([&] { return bets().size() == betsBefore + 1; }, 10));
    const JsonValue lines = bets().back().value("lines", JsonValue::array());
    ASSERT_EQ(lines.size(), 2u) << lines.dump();
    const char* numbers[] = {"1,3,5", "大"};
    const char* amounts[] = {"6.00", "2.00"};
    const char* multiples[] = {"2", "1"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].value("bettingNumber", ""), numbers[i]) << i;
        EXPECT_EQ(lines[i].value("bettingAmount", ""), amounts[i]) << i;
        EXPECT_EQ(lines[i].value("graduationCount", ""), multiples[i]) << i;
        EXPECT_EQ(lines[i].value("bettingPoint", ""), "-1") << i;
    }
}

}  // namespace plans_e2e
