// The contact picker, the tag screens, the global search and the group
// member chooser in the app a person runs: the run command's headless mode
// (devhost with the default seed on a free loopback port, phoneclient
// against it), driven only through the control socket; what reached the
// host is read back from its dump and its request log.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace pickers_e2e {

namespace fs = std::filesystem;
using platform::testing::testOutputPath;

constexpr const char* kUserId = "10000004";
// Dave's group with Eve, Frank and Grace.
constexpr const char* kGroupName = "周末徒步";
constexpr const char* kGroupId = "2000000002";

class PickersEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    bool showsContaining(const std::string& text) {
        return !find({{"textContains", text}}).empty();
    }
    // Lets a screen's slide end.
    void slid() { settle(); }
    // Waits until `text` shows, at most `seconds`; true when it did.
    bool appears(const std::string& text, double seconds = 10) {
        return platform::testing::waitFor([&] { return shows(text); }, seconds);
    }
    bool goes(const std::string& text, double seconds = 10) {
        return platform::testing::waitFor([&] { return !shows(text); }, seconds);
    }
    // Taps `text` until `then` shows: a tap during a navigation transition
    // is not delivered, as on the phone.
    bool tapUntil(const std::string& text, const JsonValue& then) {
        for (int i = 0; i < 10; ++i) {
            (void)client_->command(JsonValue{{"cmd", "tap"}, {"text", text}});
            JsonValue wait = then;
            wait["cmd"] = "wait";
            wait["timeout"] = 3;
            if (client_->command(wait).value("ok", false)) return true;
        }
        return false;
    }
    // Types `text` into the focused search field after emptying it.
    void search(const std::string& text) {
        drive({{"cmd", "tap"}, {"className", "UITextField"}});
        drive({{"cmd", "delete"}, {"count", 40}});
        if (!text.empty()) type(text);
        turns();
    }
    // Swipes the table row showing `text` to the left and taps its delete
    // button.
    void swipeRowOf(const std::string& text) {
        const auto views = find({{"text", text}});
        ASSERT_FALSE(views.empty()) << text;
        const auto& f = views[0]["frame"];
        const double y = f[1].get<double>() + f[3].get<double>() / 2;
        drive({{"cmd", "swipe"}, {"from", {300, y}}, {"to", {40, y}}});
        waitFor("删除", 5);
        tap("删除");
    }
    // Taps back until the global search shows again (a tap while the
    // screen still slides in is not delivered); true when it did.
    bool backToSearch() {
        slid();
        for (int i = 0; i < 10 && find({{"className", "ZVSearchListView"}}).empty(); ++i) {
            slid();
            (void)client_->command(JsonValue{{"cmd", "tapBack"}});
        }
        slid();
        return !find({{"className", "ZVSearchListView"}}).empty();
    }
    // Writes the view tree beside the test's pictures, for reading a
    // failure; the failure message names the file.
    std::string tree(const std::string& name) {
        const auto reply = client_->command(JsonValue{{"cmd", "dump"}});
        const std::string path = testOutputPath(name);
        std::ofstream(path) << reply.value("tree", "");
        return "view tree in " + path;
    }

    // The host's state.
    JsonValue hostSeed() {
        auto dump = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        return JsonValue::parse(dump.body, nullptr, false).value("seed", JsonValue::object());
    }
    // The requests the app sent to `path` ("/api/srvc/v1/…").
    size_t requestsTo(const std::string& path) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/requests?path=" + path);
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object()) return 0;
        return body.value("requests", JsonValue::array()).size();
    }
    JsonValue tagsOfDave() {
        JsonValue out = JsonValue::array();
        for (const auto& t : hostSeed().value("tags", JsonValue::array()))
            if (t.value("owner", "") == kUserId) out.push_back(t);
        return out;
    }
    JsonValue tagNamed(const std::string& name) {
        for (const auto& t : tagsOfDave())
            if (t.value("tag_name", "") == name) return t;
        return JsonValue();
    }

    // Opens the chat `chat` names in the chats list.
    void openChat(const std::string& chat) {
        waitFor(chat);
        slid();
        for (int i = 0; i < 5 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            tap(chat);
            (void)client_->command(
                JsonValue{{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 8}});
        }
        ASSERT_FALSE(find({{"className", "KBChatBar"}}).empty()) << chat;
        turns(5);
    }
};

// The chats tab's "+" → "新建佐群": lettered sections without the blocked
// friend, a pinyin search that keeps the choice, three chips and the
// counter; "确认" makes one group named after the three, newest first, and
// its chat opens.
TEST_F(PickersEndToEndTest, AGroupMadeThroughThePickerOpensItsChat) {
    signIn();
    waitFor("小E");
    slid();
    // The "+" at the right of the navigation bar.
    bool menu = false;
    for (int i = 0; i < 10 && !menu; ++i) {
        tapAt(352, 42);
        menu = client_->command(JsonValue{{"cmd", "wait"}, {"text", "新建佐群"}, {"timeout", 3}})
                   .value("ok", false);
    }
    ASSERT_TRUE(menu) << tree("e2e_picker_plus.txt");
    ASSERT_TRUE(tapUntil("新建佐群", {{"className", "ZVNewGroupHeaderView"}}));
    slid();
    EXPECT_TRUE(appears("阿强"));
    EXPECT_FALSE(shows("Judy")) << "a blocked friend is not offered";
    screenshot("e2e_picker_new_group.png");

    // One search section titled with the text; the choice outlives it.
    search("zs");
    EXPECT_TRUE(appears("zs")) << tree("e2e_picker_search.txt");
    EXPECT_TRUE(shows("张三"));
    EXPECT_FALSE(shows("阿强"));
    tap("张三");
    search("");
    EXPECT_TRUE(appears("阿强")) << "the sections return";
    EXPECT_TRUE(appears("已经选择 （1/5000)", 5)) << tree("e2e_picker_one.txt");
    for (const auto& [text, name] : {std::pair{"ls", "李四"}, std::pair{"zed", "Zed"}}) {
        search(text);
        ASSERT_TRUE(appears(name)) << text;
        tap(name);
    }
    search("");
    EXPECT_TRUE(appears("已经选择 （3/5000)", 5)) << tree("e2e_picker_three.txt");
    screenshot("e2e_picker_three_chips.png");

    const auto groupsBefore = hostSeed().value("groups", JsonValue::array()).size();
    // A quick second tap sends nothing more.
    tap("确认");
    (void)client_->command(JsonValue{{"cmd", "tap"}, {"text", "确认"}});
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return !find({{"className", "KBChatBar"}}).empty(); }, 15))
        << tree("e2e_picker_after.txt");
    const auto groups = hostSeed().value("groups", JsonValue::array());
    ASSERT_EQ(groups.size(), groupsBefore + 1);
    JsonValue made;
    for (const auto& g : groups)
        if (g.value("group_name", "") == "Zed,李四,张三,") made = g;
    ASSERT_TRUE(made.is_object()) << groups.back().dump();
    EXPECT_EQ(made.value("members", JsonValue::array()).size(), 4u);
    EXPECT_EQ(requestsTo("/api/srvc/v1/groupCreate"), 1u);
}

// The friends tab's "标签": the seeded tags with their member names; a new
// tag with two friends from the picker; one of them swiped away in the
// editor; a seeded tag swiped away: each change reaches the host.
TEST_F(PickersEndToEndTest, TagsAreMadeEditedAndDeletedFromTheFriendsTab) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("标签");
    slid();
    ASSERT_TRUE(tapUntil("标签", {{"text", "新建标签"}}));
    EXPECT_TRUE(appears("徒步队友"));
    EXPECT_TRUE(appears("小E,Frank")) << tree("e2e_tags_list.txt");
    EXPECT_TRUE(shows("家人"));
    EXPECT_TRUE(shows("球友"));
    screenshot("e2e_tags_list.png");

    slid();
    ASSERT_TRUE(tapUntil("新建标签", {{"text", "添加成员"}}));
    slid();
    tap("请输入标签名称");
    type("骑行");
    ASSERT_TRUE(tapUntil("添加成员", {{"className", "ZVNewGroupHeaderView"}}));
    slid();
    for (const auto& [text, name] : {std::pair{"zs", "张三"}, std::pair{"ls", "李四"}}) {
        search(text);
        ASSERT_TRUE(appears(name)) << text;
        tap(name);
    }
    search("");
    tap("确认");
    EXPECT_TRUE(appears("2位成员")) << tree("e2e_tag_editor.txt");
    screenshot("e2e_tag_editor_two.png");
    slid();
    tap("完成");
    EXPECT_TRUE(appears("骑行")) << tree("e2e_tags_after_new.txt");
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return tagNamed("骑行").value("members", JsonValue::array()).size() == 2; }, 10))
        << tagsOfDave().dump();
    EXPECT_EQ(requestsTo("/api/srvc/v1/tagCreate"), 1u);

    // Edited: 张三 swiped out of it.
    slid();
    ASSERT_TRUE(tapUntil("骑行", {{"text", "编辑标签"}}));
    slid();
    ASSERT_TRUE(appears("张三"));
    swipeRowOf("张三");
    EXPECT_TRUE(goes("张三")) << tree("e2e_tag_editor_swiped.txt");
    EXPECT_TRUE(appears("1位成员"));
    tap("完成");
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return tagNamed("骑行").value("members", JsonValue::array()).size() == 1; }, 10))
        << tagsOfDave().dump();
    EXPECT_EQ(tagNamed("骑行")["members"][0], "10000042");
    ASSERT_TRUE(appears("新建标签"));
    slid();

    // "家人" swiped away: gone from the list and from the host.
    swipeRowOf("家人");
    EXPECT_TRUE(goes("家人"));
    EXPECT_TRUE(platform::testing::waitFor([&] { return tagNamed("家人").is_null(); }, 10))
        << tagsOfDave().dump();
    turns(5);
    EXPECT_FALSE(shows("家人")) << "the row did not come back";
    screenshot("e2e_tags_list_after.png");
}

// The global search from the groups tab: the functions block for "群",
// friends by name, a message by its first words opening its chat, and the
// number rows opening the account and the group found on the server.
TEST_F(PickersEndToEndTest, TheGlobalSearchFindsFriendsMessagesAndNumbers) {
    signIn();
    // The search reads the friends the friends tab cached.
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("阿强");
    tap("佐群");
    waitFor("读书会");
    slid();
    ASSERT_TRUE(tapUntil("搜索", {{"text", "取消"}}));
    slid();
    tap("搜索");
    type("群");
    EXPECT_TRUE(appears("群发助手")) << tree("e2e_search_group.txt");
    EXPECT_TRUE(shows("功能"));

    // A friend by the initials of his name, his account number below it.
    search("zs");
    EXPECT_TRUE(appears("佐友")) << tree("e2e_search_zs.txt");
    EXPECT_TRUE(shows("张三"));
    EXPECT_TRUE(shows("M000000041"));
    screenshot("e2e_search_friend.png");

    // Eve writes; the message is stored by push, then found by its start.
    host("/__dev/message",
         {{"private", {kUserId, "10000005"}}, {"sender", "10000005"}, {"msg", "周六见"}});
    bool found = false;
    for (int i = 0; i < 20 && !found; ++i) {
        search("周六");
        found = client_->command(JsonValue{{"cmd", "wait"}, {"text", "消息"}, {"timeout", 1}})
                    .value("ok", false);
    }
    ASSERT_TRUE(found) << tree("e2e_search_message.txt");
    screenshot("e2e_search_message.png");
    ASSERT_TRUE(showsContaining("周六见"));
    ASSERT_TRUE(tapUntil("小E", {{"className", "KBChatBar"}})) << tree("e2e_search_tap.txt");
    ASSERT_TRUE(backToSearch());

    search("M000000005");
    ASSERT_TRUE(appears("网络查找佐维号：M000000005")) << tree("e2e_search_account.txt");
    ASSERT_TRUE(tapUntil("网络查找佐维号：M000000005", {{"text", "详细信息"}}));
    ASSERT_TRUE(backToSearch());

    search("600001");
    ASSERT_TRUE(appears("网络查找佐群号：600001")) << tree("e2e_search_group_no.txt");
    ASSERT_TRUE(tapUntil("网络查找佐群号：600001", {{"text", "申请加入群"}}))
        << tree("e2e_search_group_found.txt");
    EXPECT_TRUE(appears("开发群"));
    screenshot("e2e_search_found_group.png");
    ASSERT_TRUE(backToSearch());

    tap("取消");
    slid();
    EXPECT_TRUE(appears("读书会"));
    EXPECT_FALSE(shows("网络查找佐群号：600001"));
}

// In the group's chat, "@" → "选择成员": a search for "g" lists Grace by
// her alias in the group; a tap closes the chooser once and the input ends
// with the mention.
TEST_F(PickersEndToEndTest, TheMemberChooserInsertsTheChosenMembersMention) {
    signIn();
    openChat(kGroupName);
    drive({{"cmd", "tap"}, {"className", "RichTextView"}});
    type("@");
    ASSERT_TRUE(appears("选择成员")) << tree("e2e_mention_sheet.txt");
    slid();
    ASSERT_TRUE(tapUntil("选择成员", {{"text", "选择群成员"}}));
    slid();
    screenshot("e2e_member_chooser.png");
    search("g");
    EXPECT_TRUE(appears("G")) << tree("e2e_member_chooser_g.txt");
    EXPECT_FALSE(shows("Frank"));
    screenshot("e2e_member_chooser_search.png");
    tap("G");
    ASSERT_TRUE(goes("选择群成员")) << tree("e2e_member_chosen.txt");
    slid();
    EXPECT_FALSE(find({{"className", "KBChatBar"}}).empty()) << "back in the chat, once";
    // Sent: the text carries the mention and the message names Grace.
    drive({{"cmd", "tap"}, {"className", "RichTextView"}});
    type("出发");
    drive({{"cmd", "return"}});
    JsonValue sent;
    (void)platform::testing::waitFor(
        [&] {
            for (const auto& m : hostSeed().value("messages", JsonValue::array()))
                if (m.value("chatroom", "") == kGroupId && m.value("sender", "") == kUserId &&
                    m.value("msg", "").find("出发") != std::string::npos)
                    sent = m;
            return sent.is_object();
        },
        15);
    ASSERT_TRUE(sent.is_object()) << tree("e2e_member_sent.txt");
    EXPECT_NE(sent.value("msg", "").find("@G 出发"), std::string::npos) << sent.dump();
    EXPECT_NE(sent["at_uids"].dump().find("10000007"), std::string::npos) << sent.dump();
}

// The friends tab's "批量删除好友": two friends chosen, the box names them;
// "取消" sends nothing, "确认" removes them from the list and the host.
TEST_F(PickersEndToEndTest, FriendsAreDeletedTogetherOnlyOnceConfirmed) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("标签");
    slid();
    bool menu = false;
    for (int i = 0; i < 10 && !menu; ++i) {
        tapAt(352, 42);
        menu =
            client_->command(JsonValue{{"cmd", "wait"}, {"text", "批量删除好友"}, {"timeout", 3}})
                .value("ok", false);
    }
    ASSERT_TRUE(menu) << tree("e2e_friends_more.txt");
    ASSERT_TRUE(tapUntil("批量删除好友", {{"className", "ZVNewGroupHeaderView"}}));
    slid();
    for (const auto& [text, name] : {std::pair{"zs", "张三"}, std::pair{"ls", "李四"}}) {
        search(text);
        ASSERT_TRUE(appears(name)) << text;
        tap(name);
    }
    search("");
    // Dave's side of his friendships in the host's state.
    const auto friendsOfDave = [&] {
        std::vector<std::string> out;
        for (const auto& f : hostSeed().value("friends", JsonValue::array())) {
            if (f.value("owner", "") == kUserId) out.push_back(f.value("friend", ""));
        }
        return out;
    };
    const auto isFriend = [&](const std::string& id) {
        const auto ids = friendsOfDave();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    ASSERT_TRUE(isFriend("10000041"));

    tap("确认");
    ASSERT_TRUE(appears("批量删除2位好友", 5)) << tree("e2e_batch_box.txt");
    screenshot("e2e_batch_delete_box.png");
    tap("取消");
    turns(5);
    EXPECT_EQ(requestsTo("/api/srvc/v1/friendDelByList"), 0u);
    EXPECT_TRUE(showsContaining("已经选择")) << "the picker stays with its choice";

    tap("确认");
    ASSERT_TRUE(appears("批量删除2位好友", 5));
    // The box's "确认" is the last of the two on screen.
    const auto confirms = find({{"text", "确认"}});
    ASSERT_GE(confirms.size(), 1u);
    drive({{"cmd", "tap"}, {"text", "确认"}, {"index", confirms.size() - 1}});
    EXPECT_TRUE(goes("批量删除2位好友"));
    EXPECT_TRUE(platform::testing::waitFor([&] { return !isFriend("10000041"); }, 10));
    EXPECT_FALSE(isFriend("10000042"));
    EXPECT_TRUE(isFriend("10000043"));
    EXPECT_EQ(requestsTo("/api/srvc/v1/friendDelByList"), 1u);
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return find({{"className", "ZVNewGroupHeaderView"}}).empty(); }, 10))
        << "the picker closed";
    slid();
    EXPECT_TRUE(appears("标签"));
    EXPECT_FALSE(shows("张三"));
    EXPECT_FALSE(shows("李四"));
}

// A friend's own tags: from his remark screen, "设置标签" → a grey tag
// tapped and a new one typed; "完成" creates the new tag and puts the friend
// in both, and the remark screen shows the returned list.
TEST_F(PickersEndToEndTest, AFriendsTagsAreChosenAndANewOneIsMade) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("阿强");
    slid();
    ASSERT_TRUE(tapUntil("阿强", {{"text", "设置备注与标签"}})) << tree("e2e_friend_detail.txt");
    slid();
    ASSERT_TRUE(tapUntil("设置备注与标签", {{"text", "通过标签给佐友进行分类"}}));
    slid();
    ASSERT_TRUE(tapUntil("通过标签给佐友进行分类", {{"text", "输入标签"}}));
    slid();
    ASSERT_TRUE(appears("球友")) << tree("e2e_tag_chooser.txt");
    tap("球友");
    tap("输入标签");
    type("新标签");
    screenshot("e2e_tag_chooser.png");
    tap("完成");
    EXPECT_TRUE(appears("通过标签给佐友进行分类") || appears("设置备注与标签"))
        << tree("e2e_tag_chooser_done.txt");
    const auto membersOf = [&](const std::string& name) {
        return tagNamed(name).value("members", JsonValue::array());
    };
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return membersOf("新标签") == JsonValue::array({"10000012"}); }, 10))
        << tagsOfDave().dump();
    EXPECT_EQ(membersOf("球友"), JsonValue::array({"10000012"}));
    EXPECT_EQ(requestsTo("/api/srvc/v1/tagCreate"), 1u);
    slid();
    EXPECT_TRUE(appears("设置备注与标签"));
    EXPECT_TRUE(showsContaining("球友")) << tree("e2e_remark_tags.txt");
    EXPECT_TRUE(showsContaining("新标签"));
    screenshot("e2e_remark_with_tags.png");
}

// The host refuses to make the group: its message shows, the picker stays
// with its choice and no group exists; the next "确认" makes it.
TEST_F(PickersEndToEndTest, ARefusedGroupKeepsThePickerAndItsChoice) {
    signIn();
    waitFor("小E");
    slid();
    bool menu = false;
    for (int i = 0; i < 10 && !menu; ++i) {
        tapAt(352, 42);
        menu = client_->command(JsonValue{{"cmd", "wait"}, {"text", "新建佐群"}, {"timeout", 3}})
                   .value("ok", false);
    }
    ASSERT_TRUE(menu);
    ASSERT_TRUE(tapUntil("新建佐群", {{"className", "ZVNewGroupHeaderView"}}));
    slid();
    for (const auto& [text, name] : {std::pair{"zs", "张三"}, std::pair{"ls", "李四"}}) {
        search(text);
        ASSERT_TRUE(appears(name)) << text;
        tap(name);
    }
    search("");
    ASSERT_TRUE(appears("已经选择 （2/5000)", 5));
    const auto groupsBefore = hostSeed().value("groups", JsonValue::array()).size();
    host("/__dev/fault", {{"match", {{"path", "/api/srvc/v1/groupCreate"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "超过群人数上限"}}}}}});
    tap("确认");
    EXPECT_TRUE(appears("超过群人数上限")) << tree("e2e_picker_refused.txt");
    screenshot("e2e_picker_refused.png");
    // Past the 2 s finish a success would wait for: still here, still chosen.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    turns(5);
    EXPECT_FALSE(find({{"className", "ZVNewGroupHeaderView"}}).empty()) << "the picker stays";
    EXPECT_TRUE(shows("已经选择 （2/5000)"));
    EXPECT_TRUE(find({{"className", "KBChatBar"}}).empty());
    EXPECT_EQ(hostSeed().value("groups", JsonValue::array()).size(), groupsBefore);

    tap("确认");
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return !find({{"className", "KBChatBar"}}).empty(); }, 15))
        << tree("e2e_picker_retry.txt");
    EXPECT_EQ(hostSeed().value("groups", JsonValue::array()).size(), groupsBefore + 1);
    EXPECT_EQ(requestsTo("/api/srvc/v1/groupCreate"), 2u);
}

// A tag deletion whose answer never comes, then one the host refuses: the
// row comes back each time, the refusal's message shows, and the host
// still holds the tag.
TEST_F(PickersEndToEndTest, ATagDeletionThatFailsPutsTheRowBack) {
    signIn();
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("标签");
    slid();
    ASSERT_TRUE(tapUntil("标签", {{"text", "新建标签"}}));
    ASSERT_TRUE(appears("家人"));
    slid();

    host("/__dev/fault", {{"match", {{"path", "/api/srvc/v1/tagDelete"}}},
                          {"count", 1},
                          {"action", {{"drop", "before_reply"}}}});
    swipeRowOf("家人");
    EXPECT_TRUE(appears("家人", 20)) << tree("e2e_tag_delete_dropped.txt");
    EXPECT_EQ(requestsTo("/api/srvc/v1/tagDelete"), 1u);
    slid();

    host("/__dev/fault", {{"match", {{"path", "/api/srvc/v1/tagDelete"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "标签删除失败"}}}}}});
    swipeRowOf("家人");
    EXPECT_TRUE(appears("标签删除失败")) << tree("e2e_tag_delete_refused.txt");
    EXPECT_TRUE(appears("家人"));
    EXPECT_FALSE(tagNamed("家人").is_null()) << tagsOfDave().dump();
    EXPECT_EQ(requestsTo("/api/srvc/v1/tagDelete"), 2u);
    // The order is kept: "家人" is back between the two tags around it.
    const auto y = [&](const std::string& text) {
        const auto views = find({{"text", text}});
        return views.empty() ? -1.0 : views[0]["frame"][1].get<double>();
    };
    EXPECT_LT(y("徒步队友"), y("家人"));
    EXPECT_LT(y("家人"), y("球友"));
}

}  // namespace pickers_e2e
