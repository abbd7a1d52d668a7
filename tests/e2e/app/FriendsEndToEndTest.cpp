// Friends in the app a person runs: the run command's headless mode (devhost
// with the default seed on a free loopback port, phoneclient against it),
// driven only through the control socket, signed in as Dave. The other
// people act through the host's "as" control; what reached the host is read
// back from its dump and its request log, and what it pushed from a push
// socket of the other person's own.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreImage/CIContext.h"
#include "CoreImage/CIDetector.h"
#include "CoreImage/CIImage.h"
#include "Foundation/NSData.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"
#include "platform/Automation/ControlClient.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace friends_e2e {

using e2eapp::centre;
using e2eapp::Frame;
using e2eapp::frameOf;
using e2eapp::kDave;

// People of the default seed, as Dave sees them.
constexpr const char* kZhangWei = "10000018";  // asks Dave, waiting, with a thread
constexpr const char* kWangFang = "10000019";  // asks Dave, waiting
constexpr const char* kLiLei = "10000016";     // friend, remark "雷哥"
constexpr const char* kQian = "10000025";      // friend 钱多多
constexpr const char* kOuyang = "10000013";    // friend 欧阳娜娜
constexpr const char* kChen = "10000026";      // friend 陈晨, no remark
constexpr const char* kWuGang = "10000023";    // stranger M000000023
constexpr const char* kZhaoMin = "10000020";   // takes requests without checking
constexpr const char* kAlice = "10000001";     // in "摄影外拍" with Dave, no friend of his
constexpr const char* kEve = "10000005";       // friend
constexpr const char* kPhotoWalk = "2000000006";  // "摄影外拍": Heidi's, Dave admin

constexpr const char* kFriendUpdate = "/api/srvc/v1/friendUpdate";
constexpr const char* kInvite = "/api/srvc/v1/friendInvite";
constexpr const char* kLookup = "/api/srvc/v1/userDetailGetByM";
constexpr const char* kNetworkToast = "网络异常，请稍后重试";

// The one-to-one room of two users: the smaller id first.
std::string roomOf(const std::string& a, const std::string& b) {
    return a < b ? a + b : b + a;
}

// The text of the only QR code in the picture at `path`, else "".
std::string qrTextIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto image = UIImage::imageWithData(NSData(std::move(bytes)));
    if (!image) return "";
    auto detector =
        CIDetector::detectorOfType(CIDetectorTypeQRCode, CIContext::contextWithOptions());
    auto features = detector->featuresInImage(CIImage::imageWithCGImage(image->CGImage()));
    if (features.size() != 1) return "";
    return std::static_pointer_cast<CIQRCodeFeature>(features[0])->messageString();
}

// The case that runs with the camera denied to the app.
constexpr const char* kNoCameraCase = "WithoutTheCameraOtherWaysReachPeople";

class FriendsEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const bool noCamera = info && std::string(info->name()) == kNoCameraCase;
        // The person answered "no" when the app asked for the camera.
        if (noCamera) ::setenv("PHONECLIENT_PERMISSIONS", "camera=denied", 1);
        startApp();
        if (noCamera) ::unsetenv("PHONECLIENT_PERMISSIONS");
    }
    void openTab() {
        drive({{"cmd", "tapTab"}, {"index", 1}});
        waitFor("新的佐友");
        waitFor("阿强");
    }
    // Taps `text` until `expected` shows (a tap while a screen slides in is
    // not delivered, as on the phone).
    bool tapUntil(const std::string& text, const std::string& expected, int tries = 8) {
        for (int i = 0; i < tries; ++i) {
            (void)command({{"cmd", "tap"}, {"text", text}});
            if (command({{"cmd", "wait"}, {"text", expected}, {"timeout", 4}}).value("ok", false)) {
                settle();
                return true;
            }
        }
        return false;
    }
    void tapBackUntil(const std::string& expected) {
        for (int i = 0; i < 8; ++i) {
            (void)command({{"cmd", "tapBack"}});
            if (command({{"cmd", "wait"}, {"text", expected}, {"timeout", 4}}).value("ok", false)) {
                settle();
                return;
            }
        }
        ADD_FAILURE() << "back to " << expected << ": " << screenshot("friends_lost_way.png");
    }
    // The friends list scrolled to `section`/`row`; false past its end.
    bool scrollList(int section, int row) {
        return command({{"cmd", "scrollTable"},
                        {"className", "ZVRootListView"},
                        {"section", section},
                        {"row", row}})
            .value("ok", false);
    }
    // Whether the friends list holds a row showing `name`: every row is
    // brought on screen in turn.
    bool listed(const std::string& name) {
        for (int section = 0; section < 30; ++section) {
            if (!scrollList(section, 0)) break;
            for (int row = 0;; ++row) {
                if (row > 0 && !scrollList(section, row)) break;
                turns(1);
                if (shows(name)) return true;
            }
        }
        return false;
    }
    // The friends list's count line ("%ld位佐友" under the last row).
    std::string countLine() {
        int last = -1;
        for (int section = 0; section < 30 && scrollList(section, 0); ++section) last = section;
        int row = 0;
        while (scrollList(last, row + 1)) ++row;
        turns(2);
        for (const auto& v : find({{"textContains", "位佐友"}}))
            for (const auto& t : v.value("texts", JsonValue::array()))
                if (t.is_string() && t.get<std::string>().find("位佐友") != std::string::npos)
                    return t.get<std::string>();
        return "";
    }
    // Which of `candidates` shows on the same row as `name`.
    std::string besideOf(const std::string& name, const std::vector<std::string>& candidates) {
        const auto rows = find({{"text", name}});
        if (rows.empty()) return "";
        const double middle = centre(rows[0])[1];
        for (const auto& c : candidates)
            for (const auto& v : find({{"text", c}}))
                if (std::abs(centre(v)[1] - middle) < 35) return c;
        return "";
    }
    // The add-by-number screen from the tab's "more" menu (its own card
    // and the switch to groups show once it is there).
    void openAdd() {
        for (int i = 0; i < 8 && !shows("添加佐群"); ++i) {
            tapBarRight();
            (void)command({{"cmd", "wait"}, {"text", "批量删除好友"}, {"timeout", 3}});
            (void)command({{"cmd", "tap"}, {"text", "添加佐友"}});
            (void)command({{"cmd", "wait"}, {"text", "添加佐群"}, {"timeout", 4}});
        }
        ASSERT_TRUE(shows("添加佐群"));
        settle();
    }
    std::string requestBadge(const std::string& name) {
        return besideOf(name, {"查看", "已请求", "已拒绝", "被拒绝", "已添加", "已通过", "已过期"});
    }
    void openRequests() { ASSERT_TRUE(tapUntil("新的佐友", "已过期")); }
    // The friends screen's "more" button at the bar's right end.
    void tapBarRight() { tapAt(352, 42); }

    // The screen held against the tolerant golden `name`, with the rects
    // of `covered` painted over (what changes from run to run: the time of
    // day). Answers whether the golden was rewritten.
    bool keepsItsLook(const std::string& name, std::vector<std::array<double, 4>> covered = {}) {
        settle();
        covered.push_back({150, 0, 75, 20});
        const std::string path = screenshot("actual_" + name);
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        EXPECT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return false;
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (const auto& r : covered) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(picture.get());
        const auto result = platform::testing::compareWithGolden(
            picture.get(), platform::testing::goldenPath(name));
        using Outcome = platform::testing::GoldenResult::Outcome;
        EXPECT_TRUE(result.outcome == Outcome::Matched || result.outcome == Outcome::Updated ||
                    result.outcome == Outcome::Skipped)
            << name << ": " << result.message;
        return result.outcome == Outcome::Updated;
    }

    // --- the host's state ---------------------------------------------
    JsonValue seedSection(const std::string& key) {
        return dump().value("seed", JsonValue::object()).value(key, JsonValue::array());
    }
    std::optional<JsonValue> edge(const std::string& owner, const std::string& other) {
        for (const auto& e : seedSection("friends"))
            if (e.value("owner", "") == owner && e.value("friend", "") == other) return e;
        return std::nullopt;
    }
    std::optional<JsonValue> invitation(const std::string& from, const std::string& to) {
        for (const auto& i : seedSection("invitations"))
            if (i.value("from", "") == from && i.value("to", "") == to) return i;
        return std::nullopt;
    }
    bool blocked(const std::string& owner, const std::string& target) {
        for (const auto& b : seedSection("blocks"))
            if (b.value("owner", "") == owner && b.value("target", "") == target) return true;
        return false;
    }
    void fault(const std::string& path, const JsonValue& action, int count = 1) {
        host("/__dev/fault", {{"match", {{"path", path}}}, {"count", count}, {"action", action}});
    }
    // A push socket of `userId`'s own, on a session the host makes for it.
    std::unique_ptr<devhost::testing::WsClient> pushSocketOf(const std::string& userId) {
        const auto r = host("/__dev/session", {{"user_id", userId}});
        const auto body = JsonValue::parse(r.body, nullptr, false);
        const std::string token = body.is_object() ? body.value("token", "") : "";
        EXPECT_FALSE(token.empty()) << r.body;
        auto ws = std::make_unique<devhost::testing::WsClient>(port_, "/ws/v3?token=" + token);
        EXPECT_EQ(ws->status(), 101);
        return ws;
    }
    // The next frame on `ws` that holds `api`, else "".
    static std::string frameWith(devhost::testing::WsClient& ws, const std::string& api,
                                 int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const auto e = ws.next(1000);
            if (e.kind == devhost::testing::WsEvent::Kind::Frame &&
                e.text.find(api) != std::string::npos)
                return e.text;
            if (e.kind == devhost::testing::WsEvent::Kind::Closed ||
                e.kind == devhost::testing::WsEvent::Kind::Failed)
                return "";
        }
        return "";
    }
};

// Two waiting requests answered from "新的佐友": one read, replied to and
// accepted after a dropped connection, the other refused.
TEST_F(FriendsEndToEndTest, WaitingRequestsAreAnsweredBothWays) {
    auto requester = pushSocketOf(kZhangWei);
    signIn();
    openTab();
    // Covered: the avatars (pictures from the host arrive when they do)
    // and the other tabs' badges (they count the seed's messages).
    bool updated = keepsItsLook("e2e_friends_tab.png", {{12, 228, 52, 390}, {0, 618, 225, 49}});
    const std::string before = countLine();
    EXPECT_EQ(before, "20位佐友");
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 0}, {"row", 0}});
    // A pull at the top asks the host again and changes nothing.
    settle();
    const size_t fetches = calls("/api/srvc/v1/friendListGet").size();
    for (int i = 0; i < 5 && calls("/api/srvc/v1/friendListGet").size() == fetches; ++i) {
        drive({{"cmd", "swipe"}, {"from", {187, 200}}, {"to", {187, 420}}, {"seconds", 0.4}});
        settle();
    }
    EXPECT_GT(calls("/api/srvc/v1/friendListGet").size(), fetches) << "the pull fetched";
    settle();
    EXPECT_EQ(countLine(), before);
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 0}, {"row", 0}});
    openRequests();
    EXPECT_EQ(requestBadge("张伟"), "查看");
    EXPECT_EQ(requestBadge("王芳"), "查看");
    {
        // Covered: the avatars, and the section titles, which are clock
        // times and weekdays that follow the day the test runs.
        std::vector<std::array<double, 4>> covered = {{0, 64, 72, 603}};
        for (const char* part : {":", "周"})
            for (const auto& v : find({{"textContains", part}})) {
                const Frame f = frameOf(v);
                covered.push_back({f[0], f[1], f[2], f[3]});
            }
        updated = keepsItsLook("e2e_friends_requests.png", covered) || updated;
    }

    // The stranger's detail with the thread in both directions.
    ASSERT_TRUE(tapUntil("张伟", "通过验证"));
    EXPECT_TRUE(shows("拒绝邀请"));
    EXPECT_TRUE(shows("张伟: 你好，我是张伟"));
    EXPECT_TRUE(shows("我: 你好，我们在哪见过？"));
    EXPECT_TRUE(shows("张伟: 加个好友吧"));
    updated = keepsItsLook("e2e_friends_request_thread.png") || updated;

    // A reply joins the thread here and on the host.
    tap("回复");
    ASSERT_TRUE(focus("UITextField"));
    type("明天展会见");
    tap("确定");
    waitFor("已发送");
    tap("确认");
    waitFor("我: 明天展会见");
    const auto thread = invitation(kZhangWei, kDave).value_or(JsonValue::object());
    ASSERT_TRUE(thread.contains("thread")) << thread.dump();
    EXPECT_EQ(thread["thread"].back().value("sender", ""), kDave);
    EXPECT_EQ(thread["thread"].back()["msgs"], JsonValue::array({"明天展会见"}));
    // The detail's call is written without its leading "/" and still reaches
    // the host's path; the spare reply call is never sent.
    EXPECT_FALSE(calls("/api/srvc/v1/invitedUserGet").empty());
    EXPECT_TRUE(calls("/api/srvc/v1/invitedReplyt").empty());

    // The connection drops on the answer: the message, the bar stays and
    // nothing changed on the host; the second tap goes through.
    fault("/api/srvc/v1/invitedUpdate", {{"drop", "before_reply"}});
    tap("通过验证");
    waitFor(kNetworkToast);
    EXPECT_TRUE(shows("通过验证"));
    EXPECT_FALSE(edge(kDave, kZhangWei).has_value());
    ASSERT_TRUE(tapUntil("通过验证", "发送消息"));
    EXPECT_FALSE(shows("拒绝邀请"));
    EXPECT_TRUE(edge(kDave, kZhangWei).has_value());
    EXPECT_TRUE(edge(kZhangWei, kDave).has_value());
    const std::string pushed = frameWith(*requester, "friend_updated");
    EXPECT_NE(pushed.find(kDave), std::string::npos) << pushed;
    tapBackUntil("已过期");
    EXPECT_EQ(requestBadge("张伟"), "已通过");
    // The accepted request opens the new friend's detail: no remark, so the
    // name leads, and the request's thread under it.
    ASSERT_TRUE(tapUntil("张伟", "佐维号: M000000018"));
    EXPECT_TRUE(until([&] { return shows("我: 明天展会见"); })) << "the thread";
    EXPECT_TRUE(shows("张伟: 你好，我是张伟"));
    EXPECT_TRUE(shows("设置备注与标签")) << "a friend's detail";
    screenshot("e2e_friends_detail_thread.png");
    tapBackUntil("已过期");

    // Refused: the screen closes by itself and the row says so.
    ASSERT_TRUE(tapUntil("王芳", "拒绝邀请"));
    tap("拒绝邀请");
    waitFor("已过期");
    EXPECT_EQ(requestBadge("王芳"), "已拒绝");
    EXPECT_EQ(invitation(kWangFang, kDave).value_or(JsonValue::object()).value("state", ""),
              "refused");
    EXPECT_FALSE(edge(kDave, kWangFang).has_value());
    screenshot("e2e_friends_requests_answered.png");

    // The friends list gained the accepted one.
    tapBackUntil("佐友");
    EXPECT_TRUE(until([&] { return countLine() == "21位佐友"; }, 30)) << countLine();
    EXPECT_TRUE(listed("张伟"));
    if (updated) GTEST_SKIP() << "goldens rewritten";
}

// Adding by number: a stranger asked with the prefilled greeting, one who
// takes requests at once, and the refusals; the own card beside the field.
TEST_F(FriendsEndToEndTest, AddByNumberAsksFindsAndRefuses) {
    signIn();
    openTab();
    openAdd();
    waitFor("佐维号: M000000004");

    // The own card codes exactly the own card text; the number is copied
    // alone.
    const std::string card = screenshot("e2e_friends_add.png");
    EXPECT_EQ(qrTextIn(card), "vantrel://?to=/userInfo?zv_id=M000000004");
    // Covered: the own avatar (the picture arrives from the host when it
    // does).
    const auto avatars = find({{"className", "UIImageView"}});
    std::vector<std::array<double, 4>> covered;
    for (const auto& v : avatars) {
        const Frame f = frameOf(v);
        if (f[2] >= 30 && f[2] <= 80 && f[3] >= 30 && f[3] <= 80) covered.push_back({f[0], f[1], f[2], f[3]});
    }
    const bool updated = keepsItsLook("e2e_friends_add.png", covered);
    tap("佐维号: M000000004");
    waitFor("已经复制");
    EXPECT_EQ(pasteboard(), "M000000004");
    tap("确定");
    settle();

    // Refusals, each a box on the screen with no lookup sent.
    struct Refusal {
        std::string typed, box;
    } refusals[] = {
        {"", "输入的佐维号不能为空"},
        {"M00000004", "你输入的佐维号不正确"},
        {"M000000004", "你不能添加自己到佐友"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.typed);
        ASSERT_TRUE(focus("UITextField"));
        drive({{"cmd", "delete"}, {"count", 20}});
        if (!r.typed.empty()) type(r.typed);
        tap("搜索");
        waitFor(r.box);
        tap("确定");
        settle();
    }
    EXPECT_TRUE(calls(kLookup).empty());

    // One who hides from number search: the host refuses, the box says so.
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("M000000021");
    tap("搜索");
    waitFor("该用户可能设置了隐私设置或与你归属不同运营商");
    tap("确定");
    settle();
    EXPECT_EQ(calls(kLookup).size(), 1u);

    // A friend's number opens the friend's detail without asking the host.
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("M000000012");
    tap("搜索");
    waitFor("详细信息");
    waitFor("佐维号: M000000012");
    EXPECT_EQ(calls(kLookup).size(), 1u);
    tapBackUntil("添加佐群");

    // A stranger typed in lower case between blanks: found, asked with the
    // greeting the verification screen fills in; a double tap sends once.
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("  m000000023 ");
    tap("搜索");
    waitFor("请求加为好友");
    EXPECT_TRUE(shows("佐维号: M000000023"));
    ASSERT_TRUE(tapUntil("请求加为好友", "朋友验证"));
    EXPECT_TRUE(shows("我是：Dave"));
    screenshot("e2e_friends_verification.png");
    drive({{"cmd", "doubleTap"}, {"text", "完成"}});
    waitFor("你的好友请求已发成功，送等待对方确认");
    EXPECT_EQ(calls(kInvite).size(), 1u) << "a double tap sends one request";
    const auto asked = invitation(kDave, kWuGang).value_or(JsonValue::object());
    EXPECT_EQ(asked.value("state", ""), "pending") << asked.dump();
    ASSERT_TRUE(asked.contains("thread"));
    EXPECT_EQ(asked["thread"].back()["msgs"], JsonValue::array({"我是：Dave"}));
    tap("确认");
    settle();

    // One who takes requests at once: the "passed" box opens the chat.
    tapBackUntil("添加佐群");
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("M000000020");
    tap("搜索");
    waitFor("请求加为好友");
    ASSERT_TRUE(tapUntil("请求加为好友", "朋友验证"));
    tap("完成");
    waitFor("你的好友请求已经被通过，现在就能和他聊天啦");
    EXPECT_TRUE(edge(kDave, kZhaoMin).has_value());
    EXPECT_TRUE(edge(kZhaoMin, kDave).has_value());
    tap("确认");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    if (updated) GTEST_SKIP() << "goldens rewritten";
}

// A friend's detail, the remark from it and from the list's swipe button,
// then blocking (refused once, then granted) and deleting from the
// settings; the deleted friend can no longer send.
TEST_F(FriendsEndToEndTest, RemarksBlockingAndDeletingReachTheHost) {
    signIn();
    openTab();

    // 雷哥 is 李雷 with his remark.
    ASSERT_TRUE(scrollList(5, 0));
    ASSERT_TRUE(tapUntil("雷哥", "昵称: 李雷"));
    EXPECT_TRUE(shows("佐维号: M000000016"));
    EXPECT_TRUE(shows("男"));
    EXPECT_TRUE(shows("北京/朝阳"));
    EXPECT_TRUE(shows("设置备注与标签"));
    const bool updated = keepsItsLook("e2e_friends_detail.png");

    ASSERT_TRUE(tapUntil("设置备注与标签", "通过标签给佐友进行分类"));
    screenshot("e2e_friends_remark_and_tags.png");
    ASSERT_TRUE(focus("UITextField"));
    drive({{"cmd", "delete"}, {"count", 20}});
    type("雷老师");
    tap("完成");
    waitFor("昵称: 李雷");
    EXPECT_TRUE(until([&] { return shows("雷老师"); }));
    const auto saved = calls(kFriendUpdate);
    ASSERT_EQ(saved.size(), 1u);
    for (const char* key : {"user_id", "user_alias", "is_mute", "is_top"})
        EXPECT_NE(saved[0].dump().find(key), std::string::npos) << key << " " << saved[0].dump();
    EXPECT_EQ(edge(kDave, kLiLei).value_or(JsonValue::object()).value("alias", ""), "雷老师");
    tapBackUntil("佐友");
    EXPECT_TRUE(listed("雷老师"));
    EXPECT_FALSE(listed("雷哥"));

    // The list's swipe button: an empty remark is refused, a remark saved,
    // and the screen closes by itself.
    ASSERT_TRUE(scrollList(1, 0));
    ASSERT_TRUE(shows("陈晨"));
    // Swiped from left of the section index, which takes the touches at
    // the right edge.
    const double rowY = centre(find({{"text", "陈晨"}})[0])[1];
    for (int i = 0; i < 5 && !shows("备注"); ++i) {
        drive({{"cmd", "swipe"}, {"from", {300, rowY}}, {"to", {60, rowY}}, {"seconds", 0.4}});
        turns(3);
    }
    ASSERT_TRUE(tapUntil("备注", "添加备注名"));
    screenshot("e2e_friends_remark_only.png");
    tap("完成");
    waitFor("输入的备注不能为空");
    ASSERT_TRUE(focus("UITextField"));
    type("晨晨");
    tap("完成");
    waitFor("设置备注成功");
    EXPECT_TRUE(shows("添加备注名") || shows("晨晨")) << "still open right after the save";
    waitFor("佐友", 10);
    EXPECT_EQ(edge(kDave, kChen).value_or(JsonValue::object()).value("alias", ""), "晨晨");
    EXPECT_TRUE(listed("晨晨"));

    // Blocking 钱多多: the host refuses once, the switch goes back.
    ASSERT_TRUE(listed("钱多多"));
    ASSERT_TRUE(tapUntil("钱多多", "佐维号: M000000025"));
    tapBarRight();
    waitFor("加入黑名单");
    fault("/api/srvc/v1/friendBlacklistUpdate", {{"reply", {{"s", "0"}, {"m", "暂时不能拉黑"}}}});
    drive({{"cmd", "tap"}, {"className", "UISwitch"}});
    waitFor("暂时不能拉黑");
    EXPECT_TRUE(until([&] {
        const auto sw = find({{"className", "UISwitch"}});
        return !sw.empty() && !sw[0].value("on", true);
    })) << "the refused switch goes back";
    EXPECT_FALSE(blocked(kDave, kQian));
    drive({{"cmd", "tap"}, {"className", "UISwitch"}});
    EXPECT_TRUE(until([&] { return blocked(kDave, kQian); }));
    screenshot("e2e_friends_settings.png");
    tapBackUntil("佐维号: M000000025");
    tapBackUntil("佐友");
    EXPECT_TRUE(until([&] { return !listed("钱多多"); }, 30));

    // Deleting 欧阳娜娜: one tap, back at the tab, gone here and on the
    // host, who pushes her the change; her next message is refused.
    auto peer = pushSocketOf(kOuyang);
    ASSERT_TRUE(listed("欧阳娜娜"));
    ASSERT_TRUE(tapUntil("欧阳娜娜", "佐维号: M000000013"));
    tapBarRight();
    waitFor("加入黑名单");
    tap("删除");
    waitFor("佐友");
    EXPECT_FALSE(edge(kDave, kOuyang).has_value());
    EXPECT_TRUE(edge(kOuyang, kDave).has_value()) << "deleting is one-sided";
    const std::string removed = frameWith(*peer, "friend_updated");
    EXPECT_NE(removed.find("\"0\""), std::string::npos) << removed;
    const auto gate = as(kOuyang, "/api/srvc/v1/allowSend", {{"chatroom", roomOf(kDave, kOuyang)}});
    EXPECT_EQ(gate.value("m", ""), "noFriend") << gate.dump();
    EXPECT_TRUE(until([&] { return !listed("欧阳娜娜"); }, 30));
    EXPECT_EQ(countLine(), "18位佐友");
    if (updated) GTEST_SKIP() << "goldens rewritten";
}

// Hostile replies: a request list of ten thousand rows with an unknown
// state, a name of five thousand characters and repeated ids, a thread
// whose texts are no array, and a number lookup without an id. The app
// shows what it can, keeps its friends and does not fall over.
TEST_F(FriendsEndToEndTest, HostileRepliesShowWhatTheyCanAndLoseNothing) {
    JsonValue rows = JsonValue::array();
    std::string longName;
    for (int i = 0; i < 5000; ++i) longName += "长";
    rows.push_back({{"user_id", "10000018"},
                    {"user_name", "状态不明"},
                    {"invite_state", "42"},
                    {"msg", "你好"},
                    {"time", "1700000000000"}});
    rows.push_back({{"user_id", "10000019"},
                    {"user_name", longName},
                    {"invite_state", "1"},
                    {"msg", "名字很长"},
                    {"time", "1700000000000"}});
    for (int i = 0; i < 10000; ++i)
        rows.push_back({{"user_id", std::to_string(20000000 + i % 5000)},
                        {"user_name", "重复" + std::to_string(i % 5000)},
                        {"invite_state", "1"}});
    fault("/api/srvc/v1/invitedListGet",
          {{"reply", {{"s", "1"}, {"m", "success"}, {"t", "1700000000000"}, {"d", rows}}}}, -1);
    fault(
        "/api/srvc/v1/invitedMsgListGet",
        {{"reply",
          {{"s", "1"}, {"m", "success"}, {"d", {{{"sender", "10000018"}, {"msgs", "不是数组"}}}}}}},
        -1);
    signIn();
    openTab();
    waitFor("99+");
    EXPECT_FALSE(find({{"text", "99+"}}).empty()) << "on the requests row";
    screenshot("e2e_friends_hostile_tab.png");
    EXPECT_EQ(countLine(), "20位佐友") << "the friends stay";
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 0}, {"row", 0}});

    ASSERT_TRUE(tapUntil("新的佐友", "状态不明", 10));
    screenshot("e2e_friends_hostile_requests.png");
    EXPECT_EQ(requestBadge("状态不明"), "") << "an unknown state shows no badge";
    ASSERT_TRUE(tapUntil("状态不明", "佐维号: M000000018"));
    turns(5);
    EXPECT_FALSE(find({{"className", "UITableView"}}).empty());
    screenshot("e2e_friends_hostile_thread.png");
    tapBackUntil("新的佐友");
    tapBackUntil("佐友");

    // A lookup reply without the person's id.
    fault(kLookup, {{"reply",
                     {{"s", "1"},
                      {"m", "success"},
                      {"d", {{"user_name", "无号之人"}, {"zv_id", "M000000023"}}}}}});
    openAdd();
    ASSERT_TRUE(focus("UITextField"));
    type("M000000023");
    tap("搜索");
    EXPECT_TRUE(until([&] {
        return shows("该用户可能设置了隐私设置或与你归属不同运营商") || shows("请求加为好友");
    }));
    screenshot("e2e_friends_hostile_lookup.png");
    EXPECT_TRUE(calls(kInvite).empty());
}

// The scanner from the chats tab's "+" menu: cards shown to the fake camera
// and picked from the album, an address and an invalid text.
TEST_F(FriendsEndToEndTest, TheScannerReadsCardsFromTheCameraAndTheAlbum) {
    signIn();
    // The camera is there before the scanner looks for it, showing a
    // picture without a code. A session that starts (again) reads what the
    // camera shows already, so each code is taken away before going on.
    const std::string plain = home_ + "/Media/DCIM/IMG_0001.PNG";
    auto blank = [&] { drive({{"cmd", "camera"}, {"show", plain}}); };
    // Codes sit inside the scanner's square as the camera sees it.
    auto showCode = [&](const std::string& text) {
        drive({{"cmd", "camera"}, {"code", text}, {"rect", {140, 120, 180, 180}}});
    };
    blank();
    auto openScanner = [&] {
        for (int i = 0; i < 8 && !shows("将二维码放入框内，即可自动扫描"); ++i) {
            tapAt(352, 42);
            (void)command({{"cmd", "wait"}, {"text", "扫一扫"}, {"timeout", 3}});
            (void)command({{"cmd", "tap"}, {"text", "扫一扫"}});
            (void)command(
                {{"cmd", "wait"}, {"text", "将二维码放入框内，即可自动扫描"}, {"timeout", 4}});
        }
        ASSERT_TRUE(shows("将二维码放入框内，即可自动扫描"));
        settle();
    };
    openScanner();
    screenshot("e2e_friends_scanner.png");

    // A friend's card: the friend's detail, no lookup.
    showCode("vantrel://?to=/userInfo?zv_id=M000000012");
    waitFor("佐维号: M000000012");
    EXPECT_TRUE(calls(kLookup).empty());
    blank();
    tapBackUntil("将二维码放入框内，即可自动扫描");

    // An address is offered with the address under the question; an ftp
    // text is an invalid code.
    showCode("https://example.com/a");
    waitFor("前往");
    EXPECT_TRUE(find({{"textContains", "https://example.com/a"}}).size() >= 1u);
    blank();
    tap("取消");
    settle();
    showCode("ftp://example.com/a");
    waitFor("识别无效二维码");
    EXPECT_FALSE(shows("前往"));
    blank();
    tap("确认");
    settle();

    // A stranger's card from the album: the number lookup's detail.
    ASSERT_TRUE(tapUntil("相册", "照片"));
    drive({{"cmd", "pickFromAlbum"}, {"index", 6}});
    waitFor("请求加为好友");
    EXPECT_TRUE(shows("佐维号: M000000023"));
    EXPECT_EQ(calls(kLookup).size(), 1u);
    tapBackUntil("将二维码放入框内，即可自动扫描");

    // A stranger's card to the camera does the same.
    showCode("vantrel://?to=/userInfo?zv_id=M000000022&x=1");
    waitFor("请求加为好友");
    EXPECT_TRUE(shows("佐维号: M000000022"));
    blank();
    tapBackUntil("将二维码放入框内，即可自动扫描");

    // The group card of the album opens the group found by its number.
    ASSERT_TRUE(tapUntil("相册", "照片"));
    drive({{"cmd", "pickFromAlbum"}, {"index", 7}});
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return !calls("/api/srvc/v1/findGroupByNumber").empty(); }, 20));
    settle();
    screenshot("e2e_friends_scanned_group.png");
}


// With the camera denied the scanner says so and leaves; the people of a
// group chat open from an avatar and from a name card; the black list is
// reached from the privacy settings; an application among the group
// notices is let in; and a number lookup that outlasts the transport's
// time-out tells it and takes its overlay away.
TEST_F(FriendsEndToEndTest, WithoutTheCameraOtherWaysReachPeople) {
    signIn();
    // The scanner from the chats tab's "+" menu: the box, and "退出" leaves.
    for (int i = 0; i < 8 && !shows("打开照相机权限才能使用"); ++i) {
        tapAt(352, 42);
        (void)command({{"cmd", "wait"}, {"text", "扫一扫"}, {"timeout", 3}});
        (void)command({{"cmd", "tap"}, {"text", "扫一扫"}});
        (void)command({{"cmd", "wait"}, {"text", "打开照相机权限才能使用"}, {"timeout", 4}});
    }
    ASSERT_TRUE(shows("打开照相机权限才能使用"));
    EXPECT_TRUE(shows("前往开启"));
    screenshot("e2e_friends_scanner_no_camera.png");
    tap("退出");
    EXPECT_TRUE(until([&] {
        return !shows("打开照相机权限才能使用") && !shows("将二维码放入框内，即可自动扫描");
    })) << "the scanner closed";
    settle();

    // In "摄影外拍": a line from Alice (a member who is no friend) and a
    // card of 吴刚 (a stranger) from Eve.
    host("/__dev/message",
         {{"chatroom", kPhotoWalk}, {"sender", kAlice}, {"msg", "大家好，我是新来的"}});
    host("/__dev/message", {{"chatroom", kPhotoWalk},
                            {"sender", kEve},
                            {"msg_type", "friendCard"},
                            {"body",
                             {{"user_id", kWuGang}, {"user_name", "吴刚"}, {"zv_id", "M000000023"}}}});
    waitFor("摄影外拍");
    for (int i = 0; i < 5 && find({{"className", "KBChatBar"}}).empty(); ++i) {
        (void)command({{"cmd", "tap"}, {"text", "摄影外拍"}});
        (void)command({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 6}});
    }
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    ASSERT_TRUE(waitForShown({{"textContains", "大家好，我是新来的"}}));
    ASSERT_TRUE(waitForShown({{"className", "KBChatNameCardMessageView"}}));
    settle();

    // Alice's avatar (kind 2): the member's detail from the group's call.
    const auto line = find({{"textContains", "大家好，我是新来的"}});
    ASSERT_FALSE(line.empty());
    const Frame bubble = frameOf(line[0]);
    std::optional<Frame> avatar;
    for (const auto& v : find({{"className", "UIImageView"}})) {
        const Frame f = frameOf(v);
        if (f[0] > 30 || f[2] < 30 || f[2] > 60 || f[3] < 30 || f[3] > 60) continue;
        if (f[1] > bubble[1] + 10 || f[1] + f[3] < bubble[1] - 40) continue;
        if (!avatar || std::abs(f[1] - bubble[1]) < std::abs((*avatar)[1] - bubble[1])) avatar = f;
    }
    ASSERT_TRUE(avatar) << screenshot("e2e_friends_group_chat.png");
    tapAt((*avatar)[0] + (*avatar)[2] / 2, (*avatar)[1] + (*avatar)[3] / 2);
    waitFor("佐维号: M000000001");
    EXPECT_TRUE(shows("请求加为好友"));
    EXPECT_EQ(calls("/api/srvc/v1/groupMemberUserGet").size(), 1u);
    screenshot("e2e_friends_member_from_avatar.png");
    tapBackUntil("大家好，我是新来的");

    // The card (kind 3): the stranger found by his number.
    const auto card = find({{"className", "KBChatNameCardMessageView"}});
    ASSERT_FALSE(card.empty());
    tapAt(centre(card.back())[0], centre(card.back())[1]);
    waitFor("佐维号: M000000023");
    EXPECT_TRUE(shows("请求加为好友"));
    EXPECT_EQ(calls(kLookup).size(), 1u);
    tapBackUntil("大家好，我是新来的");
    for (int i = 0; i < 6 && !find({{"className", "KBChatBar"}}).empty(); ++i) {
        (void)command({{"cmd", "tapBack"}});
        settle();
    }

    // The black list from "我的" > "设置" > "隐私设置": Judy, whom Dave blocks.
    drive({{"cmd", "tapTab"}, {"index", 4}});
    ASSERT_TRUE(tapUntil("设置", "退出登录"));
    ASSERT_TRUE(tapUntil("隐私设置", "通讯录黑名单"));
    ASSERT_TRUE(tapUntil("通讯录黑名单", "共 1 条数据"));
    EXPECT_TRUE(shows("Judy"));
    screenshot("e2e_friends_black_list.png");
    tapBackUntil("通讯录黑名单");
    tapBackUntil("退出登录");
    tapBackUntil("设置");

    // The group notices from the groups tab: Ivan's application to
    // "周末徒步" (Dave's), opened and let in.
    drive({{"cmd", "tapTab"}, {"index", 2}});
    waitFor("读书会");
    ASSERT_TRUE(tapUntil("群通知", "“Ivan” 申请加入群"));
    EXPECT_TRUE(shows("查看"));
    EXPECT_TRUE(shows("你已成为管理员"));
    screenshot("e2e_friends_group_notices.png");
    ASSERT_TRUE(tapUntil("“Ivan” 申请加入群", "同意"));
    EXPECT_TRUE(shows("拒绝"));
    EXPECT_TRUE(shows("佐维号: M000000009"));
    // Two quick taps decide once.
    drive({{"cmd", "doubleTap"}, {"text", "同意"}});
    waitFor("已经同意加入群聊");
    bool member = false;
    for (const auto& g : seedSection("groups"))
        if (g.value("group_id", "") == "2000000002")
            for (const auto& m : g.value("members", JsonValue::array()))
                member = member || m.value("user_id", "") == "10000009";
    EXPECT_TRUE(member) << "Ivan joined";
    EXPECT_EQ(calls("/api/srvc/v1/applyingStateUpdate").size(), 1u);

    // Every other kind, as the host's next notice reply brings them (one per
    // group, the list's merge key): each tap goes where its state and kind
    // say, the state looked at first.
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    auto party = [](const char* id, const char* name) {
        return JsonValue{{"user_id", id}, {"user_name", name}};
    };
    JsonValue kinds = JsonValue::array();
    kinds.push_back({{"group_id", "2000000003"}, {"group_name", "读书会"},
                     {"type", "group_disband"}, {"state", "0"},
                     {"from", party("10000005", "Eve")}, {"done", ""},
                     {"time", std::to_string(nowMs - 60000)}});
    kinds.push_back({{"group_id", "2000000005"}, {"group_name", "家长群"},
                     {"type", "downgrade_admin"}, {"state", "0"},
                     {"from", party(kDave, "Dave")}, {"done", ""},
                     {"time", std::to_string(nowMs - 120000)}});
    kinds.push_back({{"group_id", "2000000004"}, {"group_name", "摄影群"},
                     {"type", "delMember"}, {"state", "1"},
                     {"from", party("10000006", "Frank")}, {"done", party(kDave, "Dave")},
                     {"time", std::to_string(nowMs - 180000)}});
    fault("/api/srvc/v1/groupNotiGet",
          {{"reply", {{"s", "1"}, {"m", ""}, {"t", std::to_string(nowMs)}, {"d", kinds}}}});
    tapBackUntil("群通知");
    waitFor("该群已被群主解散");
    waitFor("你已被取消群管理员");
    waitFor("“你”把“Frank”移出群");
    screenshot("e2e_friends_group_notices_kinds.png");
    // A dissolved group: said so, nothing opens.
    tap("该群已被群主解散");
    waitFor("该群已解散");
    EXPECT_TRUE(shows("你已被取消群管理员")) << "the list stays";
    // A change of role: the group's chat.
    for (int i = 0; i < 5 && find({{"className", "KBChatBar"}}).empty(); ++i) {
        (void)command({{"cmd", "tap"}, {"text", "你已被取消群管理员"}});
        (void)command({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 6}});
    }
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    settle();
    tapBackUntil("“你”把“Frank”移出群");
    // A removal in state "1": the application screen with the state, and
    // nothing to decide (the host holds no such application and says so).
    const size_t applicationReads = calls("/api/srvc/v1/groupApplyUserGet").size();
    ASSERT_TRUE(tapUntil("“你”把“Frank”移出群", "已同意加入群聊"));
    EXPECT_TRUE(until([&] {
        return calls("/api/srvc/v1/groupApplyUserGet").size() == applicationReads + 1;
    }));
    settle();
    EXPECT_FALSE(shows("同意"));
    EXPECT_FALSE(shows("拒绝"));
    screenshot("e2e_friends_notice_removal.png");
    EXPECT_EQ(calls("/api/srvc/v1/applyingStateUpdate").size(), 1u);
    tapBackUntil("群通知");
    tapBackUntil("读书会");

    // A lookup answered after 16 s: the transport's time-out, no overlay
    // left, and the add screen stays.
    openTab();
    openAdd();
    fault(kLookup, {{"delay_ms", 16000}});
    ASSERT_TRUE(focus("UITextField"));
    type("M000000022");
    tap("搜索");
    // Two boxes, one over the other: the transport's and the lookup's own.
    const std::string timedOut = "网络超时，请稍后重试";
    const std::string notFound = "该用户可能设置了隐私设置或与你归属不同运营商";
    EXPECT_TRUE(until([&] { return shows(timedOut) || shows(notFound); }, 40));
    EXPECT_TRUE(until([&] { return find({{"className", "ProgressOverlay"}}).empty(); }, 5))
        << "the overlay goes";
    screenshot("e2e_friends_lookup_timeout.png");
    bool told = false;
    for (int i = 0; i < 3 && (shows(timedOut) || shows(notFound)); ++i) {
        told = told || shows(timedOut);
        tap("确定");
        settle();
    }
    EXPECT_TRUE(told) << "the transport's time-out box";
    EXPECT_TRUE(shows("添加佐群"));
    EXPECT_FALSE(shows("请求加为好友"));
    EXPECT_EQ(calls(kLookup).size(), 2u);
}

}  // namespace friends_e2e
