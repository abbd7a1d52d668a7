// The chats tab and the chat screen as a person uses them, through the run
// command's headless mode and the control socket only, against the default
// seed: the rows with their titles, previews, badges, pins and mutes; the
// history paged in against what the host holds; emoji, stickers, copying
// and the image browser; "@所有人" in a group; the send gate's refusals and
// a slow gate; a conversation swiped away and brought back by a new message;
// a friend who leaves while his chat is open; forwarding a text and a
// picture, sharing from the applet page and mass-sending from the
// composer, with its refused and dropped sends, while pushes keep reaching
// the chats list.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace chattab_e2e {

namespace fs = std::filesystem;
using e2eapp::centre;
using e2eapp::Frame;
using e2eapp::frameOf;
using e2eapp::kDave;

constexpr const char* kEve = "10000005";
constexpr const char* kEveRoom = "1000000410000005";
constexpr const char* kHike = "周末徒步";
constexpr const char* kHikeRoom = "2000000002";

// A row of Dave's chats list: its title and its room.
struct Row {
    const char* title;
    const char* room;
};
// Every room of Dave's in the default seed, as the list titles it (Eve by
// Dave's remark).
const Row kRows[] = {
    {"小E", "1000000410000005"},     {"Frank", "1000000410000006"}, {"Grace", "1000000410000007"},
    {"Heidi", "1000000410000008"},   {"Ivan", "1000000410000009"},  {"Judy", "1000000410000010"},
    {"Mallory", "1000000410000011"}, {"周末徒步", "2000000002"},    {"读书会", "2000000003"},
    {"摄影群", "2000000004"},        {"家长群", "2000000005"},      {"摄影外拍", "2000000006"},
};

class ChatTabEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    // Signed in, with the push socket open and the list filled.
    void start() {
        signIn();
        ASSERT_TRUE(until([&] { return pushSockets() > 0; }, 30));
        // Eve's row: by Dave's remark, or by her name until the friend list
        // brings the remark.
        ASSERT_TRUE(until([&] { return shows("小E") || shows("Eve"); }, 30));
        settle();
    }
    std::string eveTitle() { return shows("小E") ? "小E" : "Eve"; }
    size_t pushSockets() {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/ws/sessions");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        size_t n = 0;
        if (body.is_object())
            for (const auto& s : body.value("sessions", JsonValue::array()))
                n += s.value("user_id", "") == kDave;
        return n;
    }

    // The visible views showing the image named `name`.
    JsonValue imagesNamed(const std::string& name, const std::string& cls = "UIImageView") {
        JsonValue out = JsonValue::array();
        for (const auto& v : find({{"className", cls}}))
            if (v.value("image", "") == name) out.push_back(v);
        return out;
    }
    // The first visible text of a view, or "".
    static std::string textOf(const JsonValue& view) {
        const auto texts = view.value("texts", JsonValue::array());
        return texts.empty() ? std::string() : texts[0].get<std::string>();
    }
    // The visible views of class `cls` whose middle lies inside `row`.
    JsonValue inside(const Frame& row, const std::string& cls) {
        JsonValue out = JsonValue::array();
        for (const auto& v : find({{"className", cls}})) {
            const auto c = centre(v);
            if (c[0] >= row[0] && c[0] <= row[0] + row[2] && c[1] >= row[1] &&
                c[1] <= row[1] + row[3])
                out.push_back(v);
        }
        return out;
    }
    // The frame of the chats row titled `title`, if it shows.
    std::optional<Frame> rowFrame(const std::string& title) {
        const auto labels = find({{"text", title}});
        for (const auto& cell : find({{"className", "ZVChatRootCell"}})) {
            const Frame f = frameOf(cell);
            for (const auto& l : labels) {
                const auto c = centre(l);
                if (c[1] >= f[1] && c[1] <= f[1] + f[3] && c[0] >= f[0] && c[0] <= f[0] + f[2])
                    return f;
            }
        }
        return std::nullopt;
    }
    void swipeList(bool up) {
        if (up)
            drive({{"cmd", "swipe"}, {"from", {187, 520}}, {"to", {187, 200}}, {"seconds", 0.4}});
        else
            drive({{"cmd", "swipe"}, {"from", {187, 200}}, {"to", {187, 520}}, {"seconds", 0.4}});
        turns(5);
        settle();
    }

    // The unread counts the host gives Dave, by room.
    std::map<std::string, int> hostUnread() {
        std::map<std::string, int> out;
        const JsonValue rows = as(kDave, "/api/srvc/v2/unreadListGet", JsonValue::object());
        if (rows.is_object() && rows.contains("d") && rows["d"].is_array())
            for (const auto& r : rows["d"])
                out[r.value("chatroom", "")] = std::stoi(r.value("unread", "0"));
        else if (rows.is_array())
            for (const auto& r : rows)
                out[r.value("chatroom", "")] = std::stoi(r.value("unread", "0"));
        return out;
    }
    static std::string badgeText(int n) {
        return n <= 0 ? std::string() : n > 99 ? std::string("99+") : std::to_string(n);
    }

    // Opens the chat of the row titled `title` from the chats list.
    void openChat(const std::string& title) {
        for (int i = 0; i < 6 && !rowFrame(title); ++i) swipeList(true);
        ASSERT_TRUE(rowFrame(title)) << title;
        for (int i = 0; i < 4 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            tap(title);
            (void)waitForShown({{"className", "KBChatBar"}}, 8);
        }
        ASSERT_FALSE(find({{"className", "KBChatBar"}}).empty()) << title;
        turns(5);
        settle();
    }
    void closeChat() {
        ASSERT_TRUE(until([&] { return command({{"cmd", "tapBack"}}).value("ok", false); }, 20));
        drive({{"cmd", "wait"}, {"className", "ZVChatRootCell"}, {"timeout", 20}});
        settle();
    }
    // Opens the expression panel from the bar unless it shows.
    void openPanel() {
        for (int i = 0; i < 3 && find({{"className", "KBChatExpressionView"}}).empty(); ++i) {
            const auto face = imagesNamed("chatexpression");
            ASSERT_FALSE(face.empty());
            tapAt(centre(face[0])[0], centre(face[0])[1]);
            waitForShown({{"className", "KBChatExpressionView"}}, 5);
        }
        ASSERT_FALSE(find({{"className", "KBChatExpressionView"}}).empty());
        settle();
    }
    // The view lowest on the screen.
    static JsonValue lowest(const JsonValue& views) {
        JsonValue best;
        for (const auto& v : views)
            if (best.is_null() || frameOf(v)[1] > frameOf(best)[1]) best = v;
        return best;
    }
    // Types into the chat's input (the keyboard, not the panels).
    void typeText(const std::string& text) {
        ASSERT_TRUE(focus("RichTextView"));
        type(text);
    }

    // The host's messages of `room`, oldest first.
    std::vector<JsonValue> hostMessages(const std::string& room) {
        std::vector<JsonValue> out;
        const auto seed = dump().value("seed", JsonValue::object());
        for (const auto& m : seed.value("messages", JsonValue::array())) {
            std::string r = m.value("chatroom", "");
            if (r.empty() && m.contains("private") && m["private"].is_array() &&
                m["private"].size() == 2) {
                std::string a = m["private"][0], b = m["private"][1];
                if (b < a) std::swap(a, b);
                r = a + b;
            }
            if (r == room) out.push_back(m);
        }
        return out;
    }
    size_t hostCopies(const std::string& room, const std::string& needle) {
        size_t n = 0;
        for (const auto& m : hostMessages(room))
            n += m.value("msg", "").find(needle) != std::string::npos;
        return n;
    }

    // The first column of every row `sql` answers from the app's store.
    std::vector<std::string> query(const std::string& sql) const {
        std::vector<std::string> out;
        const std::string path = home_ + "/Documents/RXMSG_Dir.db";
        if (!fs::exists(path)) return out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const unsigned char* t = sqlite3_column_text(st, 0);
                    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    // A picture of the screen with the rectangles `covered` painted grey,
    // held against the tolerant golden `name`.
    void expectGolden(const std::string& name, const std::vector<Frame>& covered) {
        const std::string path = screenshot("actual_" + name);
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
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
            << result.message;
    }
    // The colour of the screen at a point, as "#RRGGBB".
    std::string pixel(const std::string& path, double x, double y) {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return "";
        const int stride = cairo_image_surface_get_stride(picture.get());
        const unsigned char* data = cairo_image_surface_get_data(picture.get());
        const auto* p = reinterpret_cast<const uint32_t*>(data + int(y) * stride) + int(x);
        char out[8];
        std::snprintf(out, sizeof out, "#%02X%02X%02X", (*p >> 16) & 0xFF, (*p >> 8) & 0xFF,
                      *p & 0xFF);
        return out;
    }
};

// The chats tab after signing in: every room of Dave's with its title (a
// one-to-one room whose peer is no friend has none), its preview and the
// badge of what the host counts unread; Eve's pinned row first on its
// background, Heidi's muted row with the mark; the tab's badge the sum.
// The picture is held against a tolerant golden. Then a conversation
// swiped away with "仅删除会话" goes, and comes back when Eve writes again.
TEST_F(ChatTabEndToEndTest, TheChatsTabShowsRoomsBadgesPinsAndMutesAndSwipesOneAway) {
    start();
    const auto unread = hostUnread();
    ASSERT_EQ(unread.size(), std::size(kRows)) << "the seed's rooms of Dave";
    int total = 0;
    for (const auto& [room, n] : unread) total += n;
    ASSERT_GT(total, 0);

    // Rows carry their badges once the unread sync has come.
    drive({{"cmd", "wait"}, {"className", "ZVNumberLabel"}, {"timeout", 20}});
    settle();
    const std::string shot = screenshot("e2e_chats_tab.png");
    // Eve's row is first, on the pinned background; the row under it is
    // white.
    const auto eve = rowFrame(eveTitle());
    ASSERT_TRUE(eve);
    for (const auto& cell : find({{"className", "ZVChatRootCell"}}))
        EXPECT_GE(frameOf(cell)[1], (*eve)[1]);
    EXPECT_EQ(pixel(shot, 300, (*eve)[1] + 5), "#F5F6F9");
    EXPECT_EQ(pixel(shot, 300, (*eve)[1] + (*eve)[3] + 5), "#FFFFFF");
    // The tab's badge counts every unread message.
    {
        bool tabBadge = false;
        for (const auto& l : find({{"className", "UILabel"}, {"text", badgeText(total)}}))
            tabBadge = tabBadge || frameOf(l)[1] >= 618;
        EXPECT_TRUE(tabBadge) << "tab badge " << total;
    }

    // Each row, scrolling down through the list: title, badge, mute mark.
    std::set<std::string> seen;
    std::set<std::string> previews;
    for (int pass = 0; pass < 4 && seen.size() < std::size(kRows); ++pass) {
        for (const auto& row : kRows) {
            if (seen.count(row.room)) continue;
            std::string title = row.title;
            if (title == "小E") title = eveTitle();
            std::optional<Frame> f;
            if (title == "Ivan") {
                // No friend of Dave's: the row has no title; its preview
                // finds it.
                for (const auto& cell : find({{"className", "ZVChatRootCell"}}))
                    if (!inside(frameOf(cell), "UILabel").empty())
                        for (const auto& l : inside(frameOf(cell), "UILabel"))
                            if (textOf(l) == "还在吗？") f = frameOf(cell);
            } else {
                f = rowFrame(title);
            }
            if (!f || (*f)[1] < 64 || (*f)[1] + (*f)[3] > 618) continue;
            SCOPED_TRACE(row.room);
            seen.insert(row.room);
            const auto badges = inside(*f, "ZVNumberLabel");
            const std::string want = badgeText(unread.at(row.room));
            if (want.empty())
                EXPECT_TRUE(badges.empty() || textOf(badges[0]).empty());
            else
                EXPECT_TRUE(!badges.empty() && textOf(badges[0]) == want) << want;
            bool muted = false;
            for (const auto& v : inside(*f, "UIImageView"))
                muted = muted || v.value("image", "") == "miandarao";
            EXPECT_EQ(muted, std::string(row.title) == "Heidi");
            bool timed = false;
            for (const auto& l : inside(*f, "UILabel")) {
                const Frame lf = frameOf(l);
                if (lf[0] == 75 && lf[1] > (*f)[1] + 20) previews.insert(textOf(l));
                // The time of the last message ("HH:mm" today, a day's
                // name or a date before).
                timed = timed || (lf[0] == 209 && !textOf(l).empty());
            }
            EXPECT_TRUE(timed) << "the row's time";
        }
        if (seen.size() < std::size(kRows)) swipeList(true);
    }
    EXPECT_EQ(seen.size(), std::size(kRows));
    for (const char* kind : {"[图片]", "[语音]", "[视频]", "[名片]", "[红包]", "[转账]"})
        EXPECT_TRUE(previews.count(kind)) << kind;
    EXPECT_TRUE(previews.count("以后别联系了")) << "a text's preview is the text";

    // Back at the top: the tolerant golden, with what changes from run to
    // run covered (the clock, times, badges, titles that follow the friend
    // list, pictures from the host).
    for (int i = 0; i < 3; ++i) swipeList(false);
    ASSERT_TRUE(rowFrame(eveTitle()));
    std::vector<Frame> covered = {{150, 0, 75, 20}, {40, 616, 36, 24}};
    for (const auto& cell : find({{"className", "ZVChatRootCell"}})) {
        const double y = frameOf(cell)[1];
        covered.push_back({209, y + 8, 150, 20});  // the time
        covered.push_back({44, y + 3, 34, 24});    // the badge
        covered.push_back({75, y + 8, 134, 26});   // the title (remark or name)
        covered.push_back({16, y + 9, 49, 49});    // the avatar, loaded from the host
    }
    expectGolden("e2e_chats_tab.png", covered);

    // Swiped away with "仅删除会话": the row goes, with nothing asked of the
    // host, and Grace's next message brings it back.
    const auto grace = [&] { return rowFrame("Grace"); };
    for (int i = 0; i < 4 && !grace(); ++i) swipeList(true);
    ASSERT_TRUE(grace());
    const Frame g = *grace();
    const double y = g[1] + g[3] / 2;
    drive({{"cmd", "swipe"}, {"from", {330, y}}, {"to", {60, y}}, {"seconds", 0.3}});
    waitFor("删除", 10);
    tapAt(340, y);
    waitFor("仅删除会话", 10);
    screenshot("e2e_chats_swipe_delete.png");
    tap("仅删除会话");
    EXPECT_TRUE(until([&] { return !grace(); }, 20));
    turns(5);
    EXPECT_FALSE(grace());
    host("/__dev/message",
         {{"private", {kDave, "10000007"}}, {"sender", "10000007"}, {"msg", "我又来了"}});
    for (int i = 0; i < 3 && !until([&] { return shows("我又来了"); }, 8); ++i) swipeList(false);
    EXPECT_TRUE(shows("我又来了"));
    EXPECT_TRUE(grace());
}

// Eve's chat: opening reads it once; an emoji from the panel goes out with
// its code and shows as a picture; copy and add-as-sticker from the
// long-press sheet; a sticker tap sends one picture and so does a double
// tap; an image opens the browser and a tap closes it; Eve ending the
// friendship while the chat is open hides its "more" button.
TEST_F(ChatTabEndToEndTest, EvesChatEmojiStickersCopyBrowserAndAFriendWhoLeaves) {
    start();
    const size_t readsBefore = calls("/api/srvc/v1/msgRead").size();
    openChat(eveTitle());
    EXPECT_TRUE(until([&] { return calls("/api/srvc/v1/msgRead").size() == readsBefore + 1; }));
    turns(10);
    EXPECT_EQ(calls("/api/srvc/v1/msgRead").size(), readsBefore + 1) << "one read receipt";
    // The newest page with its time labels.
    EXPECT_FALSE(find({{"className", "KBChatSystemCell"}}).empty());
    EXPECT_FALSE(imagesNamed("iocn_friend_more").empty());
    screenshot("e2e_chat_private_newest.png");

    // Text, then an emoji from the panel, then "发送".
    typeText("你好");
    openPanel();
    // The panel with its first emoji page and the bar above it, against a
    // tolerant golden (the list above is covered).
    expectGolden("e2e_chat_emoji_panel.png", {{0, 0, 375, 400}});
    tapAt(37, 476);  // the first emoji of the first page
    turns(3);
    tap("发送");
    EXPECT_TRUE(until([&] { return hostCopies(kEveRoom, "你好[") == 1; }));
    std::string sent;
    for (const auto& m : hostMessages(kEveRoom))
        if (m.value("msg", "").rfind("你好[", 0) == 0) sent = m.value("msg", "");
    EXPECT_EQ(sent.back(), ']') << sent;
    // The bubble shows the emoji as a picture (an attachment), once.
    const JsonValue bubble = {{"className", "RichTextLabel"}, {"text", "你好\xEF\xBF\xBC"}};
    EXPECT_TRUE(waitForShown(bubble));
    turns(10);
    EXPECT_EQ(find(bubble).size(), 1u);

    // Copy from the long-press sheet of the text.
    settle();
    // The bubble of the newest text (its label is wider than the bubble).
    const auto texts = find({{"className", "KBChatTextMessageView"}});
    ASSERT_FALSE(texts.empty());
    const auto text = centre(lowest(texts));
    drive({{"cmd", "longPress"}, {"point", {text[0], text[1]}}});
    waitFor("复制", 10);
    settle();
    tap("复制");
    waitFor("已复制成功", 10);
    EXPECT_EQ(pasteboard(), sent);

    // The sticker page: one tap, one picture; a double tap, one more.
    openPanel();
    const size_t sets = calls("/api/file/v2/set").size();
    const size_t images = hostMessages(kEveRoom).size();
    tapAt(81, 647);  // the sticker set in the panel's bar
    waitForShown({{"className", "KBExpressionCell"}, {"visibleOnly", false}});
    settle();
    screenshot("e2e_chat_sticker_page.png");
    tapAt(115, 482);
    EXPECT_TRUE(until([&] { return hostMessages(kEveRoom).size() == images + 1; }));
    EXPECT_EQ(calls("/api/file/v2/set").size(), sets + 1);
    EXPECT_EQ(hostMessages(kEveRoom).back().value("msg_type", ""), "img");
    drive({{"cmd", "doubleTap"}, {"point", {187, 482}}});
    EXPECT_TRUE(until([&] { return hostMessages(kEveRoom).size() == images + 2; }));
    turns(10);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(hostMessages(kEveRoom).size(), images + 2) << "a double tap sends one";
    EXPECT_EQ(calls("/api/file/v2/set").size(), sets + 2);

    // Add a picture as a sticker: the host lists one more.
    const auto stickers = [&] {
        for (const auto& u : dump()["seed"].value("users", JsonValue::array()))
            if (u.value("user_id", "") == kDave)
                return u.value("stickers", JsonValue::array()).size();
        return size_t(0);
    };
    const size_t before = stickers();
    settle();
    auto pictures = find({{"className", "KBChatImageMessageView"}});
    ASSERT_FALSE(pictures.empty());
    const auto picture = centre(lowest(pictures));
    drive({{"cmd", "longPress"}, {"point", {picture[0], picture[1]}}});
    waitFor("添加到表情", 10);
    settle();
    tap("添加到表情");
    waitFor("添加表情成功", 10);
    EXPECT_EQ(stickers(), before + 1);
    settle();

    // The image browser opens on a tap and a tap closes it.
    const auto browserShown = [&] {
        return drive({{"cmd", "dump"}}).value("tree", "").find("[ImageBrowser]") !=
               std::string::npos;
    };
    pictures = find({{"className", "KBChatImageMessageView"}});
    ASSERT_FALSE(pictures.empty());
    const auto open = centre(lowest(pictures));
    tapAt(open[0], open[1]);
    EXPECT_TRUE(until(browserShown, 10));
    waitFor("保存");
    screenshot("e2e_chat_image_browser.png");
    tapAt(187, 333);
    EXPECT_TRUE(until([&] { return !browserShown(); }, 10));
    settle();

    // Eve ends the friendship: the host tells Dave, and the open chat hides
    // its "more" button.
    ASSERT_FALSE(imagesNamed("iocn_friend_more").empty());
    as(kEve, "/api/srvc/v1/friendDel", {{"user_id", kDave}});
    EXPECT_TRUE(until([&] { return imagesNamed("iocn_friend_more").empty(); }, 20));
}

// In the group: "@" offers "@所有人" and "选择成员"; "@所有人" goes out with
// at_uids ["all"] and is listed once. Then the send gate's answers: a user
// who blocks Dave, a group that mutes him, "noGroupMember" (its own text,
// nothing listed, the text kept) and a slow gate (the overlay, then one
// message).
TEST_F(ChatTabEndToEndTest, MentionsOfEveryoneAndTheSendGatesAnswers) {
    start();
    openChat(kHike);
    typeText("@");
    waitFor("@所有人", 10);
    EXPECT_TRUE(shows("选择成员"));
    screenshot("e2e_chat_at_sheet.png");
    tap("@所有人");
    settle();
    ASSERT_TRUE(focus("RichTextView"));
    type("集合了");
    drive({{"cmd", "return"}});
    EXPECT_TRUE(until([&] { return hostCopies(kHikeRoom, "集合了") == 1; }));
    for (const auto& m : hostMessages(kHikeRoom)) {
        if (m.value("msg", "").find("集合了") != std::string::npos) {
            EXPECT_EQ(m.value("at_uids", JsonValue()), JsonValue::array({"all"})) << m.dump();
        }
    }
    const JsonValue mention = {{"className", "RichTextLabel"}, {"textContains", "集合了"}};
    EXPECT_TRUE(waitForShown(mention));
    turns(10);
    EXPECT_EQ(find(mention).size(), 1u);

    // "noGroupMember": its own words, nothing listed, the text stays.
    host("/__dev/fault", {{"match", {{"method", "POST"}, {"path", "/api/srvc/v1/allowSend"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "noGroupMember"}}}}}});
    const size_t rows = find({{"className", "KBChatOwnCell"}, {"visibleOnly", false}}).size();
    typeText("不在群里了");
    drive({{"cmd", "return"}});
    waitFor("你已不属于该佐群成员", 10);
    EXPECT_EQ(hostCopies(kHikeRoom, "不在群里了"), 0u);
    EXPECT_TRUE(find({{"className", "RichTextLabel"}, {"textContains", "不在群里了"}}).empty());
    EXPECT_FALSE(find({{"className", "RichTextView"}, {"text", "不在群里了"}}).empty());
    EXPECT_EQ(find({{"className", "KBChatOwnCell"}, {"visibleOnly", false}}).size(), rows);

    // A slow gate: the overlay while it decides, then the text once.
    host("/__dev/fault", {{"match", {{"method", "POST"}, {"path", "/api/srvc/v1/allowSend"}}},
                          {"count", 1},
                          {"action", {{"delay_ms", 3000}}}});
    drive({{"cmd", "return"}});
    EXPECT_TRUE(waitForShown({{"className", "ProgressOverlay"}, {"visibleOnly", false}}, 3));
    drive({{"cmd", "return"}});  // a second return while the gate decides
    EXPECT_TRUE(until([&] { return hostCopies(kHikeRoom, "不在群里了") == 1; }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    turns(5);
    EXPECT_EQ(hostCopies(kHikeRoom, "不在群里了"), 1u);
    closeChat();

    // Refusals listed as a failed bubble and a notice.
    struct Refusal {
        const char* title;
        const char* text;
    };
    for (const Refusal r :
         {Refusal{"Mallory", "你还在生气吗"}, Refusal{"摄影群", "禁言了还想说话"}}) {
        SCOPED_TRACE(r.title);
        openChat(r.title);
        typeText(r.text);
        drive({{"cmd", "return"}});
        EXPECT_TRUE(waitForShown({{"textContains", "对方屏蔽了你的消息"}, {"visibleOnly", false}}));
        EXPECT_TRUE(until([&] { return !imagesNamed("message_send_failed").empty(); }, 10));
        screenshot(std::string("e2e_chat_refused_") + (r.title[0] == 'M' ? "blocked" : "muted") +
                   ".png");
        closeChat();
    }
}

// The history pages in from the app's store, then from the server: after a
// fresh sign-in the store holds the newest server page and what was pushed
// since. With fifty more of Eve's messages pushed, pulling down at the top
// of her chat until the control goes leaves the list holding each text of
// the host's room exactly once, at one place each, and the store holding
// every message of the room.
TEST_F(ChatTabEndToEndTest, PagingThroughEvesHistoryShowsEachMessageOnce) {
    start();
    const std::string table_ = std::string("\"BG_") + kEveRoom + "\"";
    for (int i = 1; i <= 50; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "翻页第%02d条", i);
        host("/__dev/message", {{"private", {kDave, kEve}}, {"sender", kEve}, {"msg", text}});
    }
    ASSERT_TRUE(until(
        [&] {
            const auto n = query("SELECT COUNT(*) FROM " + table_);
            return !n.empty() && std::stoi(n[0]) >= 50;
        },
        60));
    openChat(eveTitle());
    const JsonValue table = {{"className", "UITableView"}};
    const auto tree = [&] { return drive({{"cmd", "dump"}, {"all", true}}).value("tree", ""); };
    const auto rowCount = [&] {
        // The first row the table does not have.
        int64_t low = 0, high = 1;
        const auto has = [&](int64_t row) {
            JsonValue c = table;
            c["cmd"] = "scrollTable";
            c["row"] = row;
            return command(c).value("ok", false);
        };
        while (has(high)) low = high, high *= 2;
        while (high - low > 1) {
            const int64_t mid = (low + high) / 2;
            (has(mid) ? low : high) = mid;
        }
        return high;
    };
    int64_t rows = rowCount();
    const int64_t firstPage = rows;
    const JsonValue refresh = {{"className", "UIRefreshControl"}, {"visibleOnly", false}};
    EXPECT_FALSE(find(refresh).empty()) << "the control is there before paging";
    // Pull at the top until the control has gone.
    int still = 0;
    for (int pull = 0; pull < 40 && still < 2 && !find(refresh).empty(); ++pull) {
        JsonValue top = table;
        top["cmd"] = "scrollTable";
        top["row"] = 0;
        drive(top);
        drive({{"cmd", "swipe"}, {"from", {187, 120}}, {"to", {187, 520}}, {"seconds", 0.6}});
        const bool grew = until([&] { return rowCount() > rows; }, 4);
        still = grew ? 0 : still + 1;
        rows = rowCount();
    }
    turns();
    rows = rowCount();
    EXPECT_GT(rows, firstPage);
    EXPECT_TRUE(find(refresh).empty()) << "the control goes at the start of the history";

    // Every text bubble of the list, top to bottom, by its place in the
    // table's content.
    // A row keeps its place once laid out; a few points of play allowed.
    std::map<std::string, std::vector<double>> shown;
    for (int64_t row = 0; row < rows; row += 5) {
        JsonValue go = table;
        go["cmd"] = "scrollTable";
        go["row"] = row;
        drive(go);
        const std::string t = tree();
        const auto at = t.find("UITableView (0,64,375,");
        ASSERT_NE(at, std::string::npos);
        const auto off = t.find("offset=(0,", at);
        const double offset = std::stod(t.substr(off + 10));
        for (const auto& v : find({{"className", "RichTextLabel"}})) {
            const std::string text = textOf(v);
            // Emoji show as pictures: such texts are left out on both sides.
            if (text.find("\xEF\xBF\xBC") != std::string::npos ||
                text.find('[') != std::string::npos)
                continue;
            const double place = frameOf(v)[1] - 64 + offset;
            auto& places = shown[text];
            if (std::none_of(places.begin(), places.end(),
                             [&](double p) { return std::abs(p - place) < 20; }))
                places.push_back(place);
        }
    }
    // Every message of the host's room is stored, once.
    const auto ids = query("SELECT BG_msg_id FROM " + table_);
    const std::set<std::string> stored(ids.begin(), ids.end());
    EXPECT_EQ(stored.size(), ids.size());
    const auto roomMessages = hostMessages(kEveRoom);
    ASSERT_GE(roomMessages.size(), 250u);
    for (const auto& m : roomMessages) {
        const std::string id = m.contains("msg_id") ? m["msg_id"].dump() : "";
        EXPECT_TRUE(stored.count(id)) << id;
    }
    // The host's texts (those without emoji codes, shown as typed).
    std::map<std::string, size_t> held;
    for (const auto& m : roomMessages) {
        const std::string type = m.value("msg_type", "msg"), text = m.value("msg", "");
        if ((type != "msg" && type != "text") || m.value("del", "") == "1") continue;
        if (text.find('[') != std::string::npos) continue;
        ++held[text];
    }
    ASSERT_GE(held.size(), 50u) << "the fifty pushed texts and the seeded history";
    for (const auto& [text, n] : held) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shown.count(text) ? shown[text].size() : 0u, n);
    }
    for (const auto& [text, places] : shown)
        EXPECT_TRUE(held.count(text)) << "shown but not held: " << text;
}

// A text of Eve's chat forwarded to Frank's chat reaches Frank's own push
// socket with the single send's uuid, and the chooser closes; her picture
// forwarded to Frank and Grace is owned by both rooms. From the
// friends tab, "群发助手" opens the composer for Frank and Grace: a refused
// list send shows the host's word and gives the text back, a dropped one
// shows no success and gives it back too, and the next try reaches both.
// Messages pushed while the chooser and the composer are open show in the
// chats list afterwards. A report shared from the applet page reaches one
// chat as the page posted it.
TEST_F(ChatTabEndToEndTest, ForwardingSharingAndTheComposersRefusedAndDroppedSends) {
    constexpr const char* kFrank = "10000006";
    constexpr const char* kFrankRoom = "1000000410000006";
    constexpr const char* kGraceRoom = "1000000410000007";
    constexpr const char* kJudy = "10000010";
    start();
    const auto session = host("/__dev/session", {{"user_id", kFrank}});
    const std::string token = JsonValue::parse(session.body, nullptr, false).value("token", "");
    devhost::testing::WsClient frank(port_, "/ws/v3?token=" + token);
    ASSERT_EQ(frank.status(), 101);
    // Ticks the chooser's row of `name`, scrolling the recent chats to it.
    const auto tick = [&](const std::string& name) {
        for (int i = 0; i < 4 && !shows(name); ++i) swipeList(true);
        tap(name);
        settle();
    };
    const auto received = [&](const std::string& needle) {
        for (auto f = frank.next(15000); f.kind == devhost::testing::WsEvent::Kind::Frame;
             f = frank.next(5000))
            if (f.text.find(needle) != std::string::npos) return true;
        return false;
    };

    // Forward one of Dave's texts from Eve's chat to Frank's.
    openChat(eveTitle());
    typeText("转给Frank看看");
    drive({{"cmd", "return"}});
    ASSERT_TRUE(until([&] { return hostCopies(kEveRoom, "转给Frank看看") == 1; }));
    ASSERT_TRUE(waitForShown({{"className", "RichTextLabel"}, {"text", "转给Frank看看"}}));
    settle();
    const auto texts = find({{"className", "KBChatTextMessageView"}});
    ASSERT_FALSE(texts.empty());
    const auto text = centre(lowest(texts));
    drive({{"cmd", "longPress"}, {"point", {text[0], text[1]}}});
    waitFor("转发", 10);
    settle();
    tap("转发");
    waitFor("最近聊天");
    settle();
    EXPECT_TRUE(shows("选择一个聊天"));
    tick("Frank");
    waitFor("下一步(1)", 10);
    screenshot("e2e_forward_chooser.png");
    // Judy writes while the chooser is open.
    host("/__dev/message",
         {{"private", {kDave, kJudy}}, {"sender", kJudy}, {"msg", "选聊天时来的话"}});
    tap("下一步(1)");
    waitFor("发送消息成功", 15);
    EXPECT_TRUE(received("转给Frank看看")) << "Frank's own socket";
    const auto forwarded = hostMessages(kFrankRoom);
    ASSERT_FALSE(forwarded.empty());
    EXPECT_EQ(forwarded.back().value("msg", ""), "转给Frank看看");
    EXPECT_EQ(forwarded.back().value("uuid", "").rfind(std::string("ios") + kFrankRoom, 0), 0u)
        << forwarded.back().dump();
    EXPECT_EQ(hostCopies(kFrankRoom, "转给Frank看看"), 1u);
    // The chooser closes by itself; the chat is on top again.
    EXPECT_TRUE(until([&] { return !shows("最近聊天"); }, 15));
    EXPECT_TRUE(waitForShown({{"className", "KBChatBar"}}, 10));
    settle();

    // Eve's newest picture to Frank's and Grace's chats: one list send, and
    // both rooms own its file, so each of them can fetch it.
    const auto pictures = find({{"className", "KBChatImageMessageView"}});
    ASSERT_FALSE(pictures.empty()) << "a picture on the newest page";
    const auto picture = centre(lowest(pictures));
    drive({{"cmd", "longPress"}, {"point", {picture[0], picture[1]}}});
    waitFor("转发", 10);
    settle();
    tap("转发");
    waitFor("最近聊天");
    settle();
    tick("Frank");
    waitFor("下一步(1)", 10);
    tick("Grace");
    waitFor("下一步(2)", 10);
    tap("下一步(2)");
    waitFor("群发送消息成功", 15);
    const auto imageIn = [&](const std::string& room) {
        const auto all = hostMessages(room);
        return all.empty() || all.back().value("msg_type", "") != "img" ? JsonValue()
                                                                        : all.back();
    };
    ASSERT_TRUE(until([&] { return !imageIn(kFrankRoom).is_null(); }, 15));
    ASSERT_FALSE(imageIn(kGraceRoom).is_null());
    const auto src =
        JsonValue::parse(imageIn(kFrankRoom).value("msg", ""), nullptr, false).value("src", "");
    ASSERT_FALSE(src.empty());
    EXPECT_EQ(JsonValue::parse(imageIn(kGraceRoom).value("msg", ""), nullptr, false)
                  .value("src", ""),
              src);
    JsonValue owners;
    for (const auto& f : dump()["seed"].value("files", JsonValue::array()))
        if (f.value("file_key", "") == src) owners = f.value("owners", JsonValue::array());
    ASSERT_TRUE(owners.is_array()) << src;
    for (const char* room : {kFrankRoom, kGraceRoom})
        EXPECT_NE(std::find(owners.begin(), owners.end(), JsonValue(room)), owners.end())
            << room << " " << owners.dump();
    EXPECT_TRUE(until([&] { return !shows("最近聊天"); }, 15));
    EXPECT_TRUE(waitForShown({{"className", "KBChatBar"}}, 10));
    settle();
    closeChat();
    EXPECT_TRUE(until([&] { return shows("选聊天时来的话"); }, 15)) << "Judy's row";

    // The composer, from the global search of the friends tab.
    drive({{"cmd", "tapTab"}, {"index", 1}});
    settle();
    for (int i = 0; i < 4 && !shows("取消"); ++i) {
        tap("搜索");
        (void)waitForShown({{"text", "取消"}}, 5);
    }
    ASSERT_TRUE(shows("取消"));
    settle();
    tap("搜索");
    type("群发");
    waitFor("群发助手");
    tap("群发助手");
    waitFor("最近聊天");
    settle();
    EXPECT_TRUE(shows("选择收信人"));
    tick("Frank");
    waitFor("下一步(1)", 10);
    tick("Grace");
    waitFor("下一步(2)", 10);
    tap("下一步(2)");
    waitFor("你将发送消息给以下好友或群");
    settle();
    const JsonValue field = {{"className", "RichTextView"}, {"text", "大家周末好"}};
    ASSERT_TRUE(focus("RichTextView"));
    type("大家周末好");

    // Refused: the host's word at the bottom, the text back in the field.
    host("/__dev/fault", {{"match", {{"method", "POST"}, {"path", "/api/srvc/v2/msgSendByList"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "isBan"}}}}}});
    drive({{"cmd", "return"}});
    waitFor("isBan", 15);
    EXPECT_TRUE(waitForShown(field, 10)) << "the refused text is kept";
    // Eve writes while the composer is open.
    host("/__dev/message", {{"private", {kDave, kEve}}, {"sender", kEve}, {"msg", "群发时来的话"}});

    // Dropped before the reply: no success, the text back again.
    host("/__dev/fault", {{"match", {{"method", "POST"}, {"path", "/api/srvc/v2/msgSendByList"}}},
                          {"count", 1},
                          {"action", {{"drop", "before_reply"}}}});
    const size_t lists = calls("/api/srvc/v2/msgSendByList").size();
    settle();
    ASSERT_TRUE(focus("RichTextView"));
    drive({{"cmd", "return"}});
    EXPECT_TRUE(until([&] { return calls("/api/srvc/v2/msgSendByList").size() > lists; }, 15));
    EXPECT_TRUE(waitForShown(field, 20)) << "the dropped text is kept";
    EXPECT_FALSE(shows("发送成功"));
    EXPECT_EQ(hostCopies(kFrankRoom, "大家周末好"), 0u);
    EXPECT_EQ(hostCopies(kGraceRoom, "大家周末好"), 0u);

    // The next try reaches both chats, once each.
    settle();
    ASSERT_TRUE(focus("RichTextView"));
    drive({{"cmd", "return"}});
    waitFor("发送成功", 15);
    EXPECT_TRUE(received("大家周末好"));
    EXPECT_EQ(hostCopies(kFrankRoom, "大家周末好"), 1u);
    EXPECT_EQ(hostCopies(kGraceRoom, "大家周末好"), 1u);
    screenshot("e2e_composer_sent.png");
    tap("确认");
    settle();

    // Back on the chats tab, Eve's words pushed meanwhile are listed.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(until([&] { return command({{"cmd", "tapBack"}}).value("ok", false); }, 20));
        settle();
    }
    tap("取消");
    settle();
    drive({{"cmd", "tapTab"}, {"index", 0}});
    settle();
    EXPECT_TRUE(until([&] { return shows("群发时来的话"); }, 15)) << "Eve's row";

    // A report shared from the applet page goes to one chat as the page
    // posted it.
    drive({{"cmd", "tapTab"}, {"index", 3}});
    settle();
    for (int i = 0; i < 4 && find({{"className", "WKWebView"}}).empty(); ++i) {
        drive({{"cmd", "tap"}, {"className", "ZVAppletsRootVcCell"}});
        (void)waitForShown({{"className", "WKWebView"}}, 20);
    }
    ASSERT_FALSE(find({{"className", "WKWebView"}}).empty());
    settle();
    drive({{"cmd", "web"}, {"trigger", "shareWebNoteData"}});
    waitFor("选择一个分享");
    waitFor("最近聊天");
    settle();
    tick("Frank");
    waitFor("下一步(1)", 10);
    tap("下一步(1)");
    waitFor("发送消息成功", 15);
    const auto shared = hostMessages(kFrankRoom);
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(shared.back().value("msg_type", ""), "share");
    const auto report = JsonValue::parse(shared.back().value("msg", ""), nullptr, false);
    EXPECT_EQ(report.value("type", 0), 2) << shared.back().dump();
    EXPECT_EQ(report.value("username", ""), "player01");
    EXPECT_EQ(report.dump(), shared.back().value("msg", "")) << "compact JSON text";
}

}  // namespace chattab_e2e
