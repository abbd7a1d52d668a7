// The tag list and the tag editor in a real window against the local service
// host: the rows with their member names and heights, a new tag with members
// from the picker, an edit that sends only what changed, a swipe that the
// host refuses putting the row back, and "完成" tapped twice making one tag.
#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"
#include "modules/contacts/Screens/ZVNewTagUserVc.h"
#include "modules/contacts/Screens/ZVUserTagVc.h"
#include "tests/modules/me/MeFixture.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {

// Drives the tag list and the tag editor through a real navigation stack, with the host seeded so
// that Dave has three friends and three tags. Set-up waits for the friend list to be saved before
// a test opens a screen. The tests then call the screens' own handlers for taps and swipes and
// compare what the rows say with what the host holds. Screen changes and host answers arrive
// through the run loop, so checks that depend on them come after a wait.
devhost::Json tagScreenSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"},
      {"user_id": "10000006", "zv_id": "M000000006", "user_name": "Frank"},
      {"user_id": "10000007", "zv_id": "M000000007", "user_name": "Grace"}
    ],
    "friends": [{"a": "10000004", "b": "10000005", "a_alias": "小E"}, {"a": "10000004", "b": "10000006"},
                {"a": "10000004", "b": "10000007"}],
    "tags": [{"owner": "10000004", "tag_id": "T1", "tag_name": "徒步队友", "members": ["10000005", "10000006"]},
             {"owner": "10000004", "tag_id": "T2", "tag_name": "家人", "members": ["10000007"]},
             {"owner": "10000004", "tag_id": "T3", "tag_name": "球友", "members": []}]
  })");
}

class TagScreensTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(tagScreenSeed());
        startWindow();
        ZVContactsScreens::install();
        bool saved = false;
        ZVFriendListArarryModel::onlyGetFriendListData([&](bool s) { saved = s; });
        ASSERT_TRUE(waitUntil([&] { return saved; }));
    }
    // A value-returning function can't use ASSERT, so a wrong screen type is recorded as a failure
    // and returned as null, which the callers assert on. The wait is for a non-empty list, so the
    // seed must hold at least one tag.
    Ref<ZVUserTagVc> openList() {
        auto screen = ZVOpeners::shared().ZVUserTagVc.make();
        auto list = std::dynamic_pointer_cast<ZVUserTagVc>(screen);
        EXPECT_TRUE(list);
        if (!list) return nullptr;
        push(list);
        EXPECT_TRUE(waitUntil([&] { return !list->dataAr().empty(); }));
        settle();
        return list;
    }
    // tag name → member ids on the host.
    std::map<std::string, std::vector<std::string>> hostTags() {
        // Keyed by name, so two tags of one name would show as one entry here. A duplicate
        // creation has to be counted in the request log instead.
        std::map<std::string, std::vector<std::string>> out;
        server_->withState([&](devhost::State& st) {
            for (const auto& t : st.tags) out[t.tag_name] = t.members;
        });
        return out;
    }
    // Writes each row as name(detail)height, for example "球友()45 ", so that one string comparison
    // covers order, member names and heights. A row without a cell shows "?", and a missing height
    // shows as 0.
    static std::string rows(ZVUserTagVc& list) {
        std::string out;
        for (size_t i = 0; i < list.dataAr().size(); ++i) {
            auto cell =
                std::dynamic_pointer_cast<ZVUserTagCell>(list.myTableView()->cellForRowAtIndexPath(
                    NSIndexPath::indexPathForRow(int64_t(i), 0)));
            auto height = list.heightForRowAtIndexPath(*list.myTableView(),
                                                       NSIndexPath::indexPathForRow(int64_t(i), 0));
            out += list.dataAr()[i]->tag_name.value_or("") + "(" +
                   (cell ? cell->detailLabel()->text() : "?") + ")" +
                   std::to_string(int(height.value_or(0))) + " ";
        }
        return out;
    }
};

TEST_F(TagScreensTest, ListShowsMemberNamesDeletesAndPutsBackARefusedRow) {
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(shows("标签"));
    EXPECT_TRUE(shows("新建标签"));
    // Eve appears under Dave's alias for her, while Frank and Grace, who have none, appear under
    // their user names. The tag without members gets the lower row, 45 instead of 63.
    EXPECT_EQ(rows(*list), "徒步队友(小E,Frank)63 家人(Grace)63 球友()45 ");
    screenshot("contacts-tag-list.png");

    // Refused: the row comes back at its place, with the host's message.
    fault("/api/srvc/v1/tagDelete", {{"reply", {{"s", "-1"}, {"m", "稍后再试"}}}});
    list->commitEditingStyle(*list->myTableView(), UITableViewCellEditingStyle::Delete,
                             NSIndexPath::indexPathForRow(1, 0));
    // Checked straight after the swipe with no wait between, which shows that the row is taken out
    // before the host has answered.
    EXPECT_EQ(list->dataAr().size(), 2u) << "the row goes at once";
    // A size of 3 again means the refusal has arrived. The next check needs the row at index 1,
    // because putting it back at the end would give the same size.
    ASSERT_TRUE(waitUntil([&] { return list->dataAr().size() == 3; }));
    EXPECT_EQ(list->dataAr()[1]->tag_name, "家人");
    EXPECT_TRUE(shows("稍后再试"));

    // The same swipe is expected to succeed now, so the test counts on the fault having been used
    // up by the first request.
    list->commitEditingStyle(*list->myTableView(), UITableViewCellEditingStyle::Delete,
                             NSIndexPath::indexPathForRow(1, 0));
    // The row leaves the list at once, so the list's size would say nothing about the answer. The
    // host's own state is what shows that the deletion went through.
    ASSERT_TRUE(waitUntil([&] { return hostTags().count("家人") == 0; }));
    settle();
    auto cached = ZVTagListDataModel::getData();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->dataAr.size(), 2u) << "the saved list agrees";
}

TEST_F(TagScreensTest, NewTagWithPickedMembersAndAnEditSendingOnlyTheChange) {
    auto list = openList();
    ASSERT_TRUE(list);
    list->newTagActions();
    settle();
    auto editor = std::dynamic_pointer_cast<ZVNewTagUserVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(shows("新建标签"));
    EXPECT_TRUE(shows("0位成员"));
    // The name field is still empty here, so this must end in a box and not in a request.
    editor->completeClicked();
    settle();
    bool boxed = false;
    // The box is looked for among the window's direct subviews, as it lies over the navigation
    // stack and is not a screen on it. Its right button is pressed so that it is answered before
    // the editor is used again.
    for (const auto& v : window->subviews())
        if (auto box = std::dynamic_pointer_cast<ZVShowBoxView>(v)) {
            boxed = true;
            box->rightAction();
        }
    EXPECT_TRUE(boxed) << "the empty name is refused with its box";
    settle();

    editor->headerView()->textFileld()->setText("骑行");
    editor->headerView()->searchAction();
    auto picker = std::dynamic_pointer_cast<ZVFriendDeleteVc>(nav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return !picker->model().titleAr().empty(); }));
    settle();
    EXPECT_TRUE(shows("添加到标签"));
    // Grace is picked before Frank although F sorts before G. The member order expected on the
    // host further down is therefore the order of picking, not that of the list.
    for (const char* name : {"Grace", "Frank"}) {
        const auto& sections = picker->model().dataAr();
        // The outer index is the section and the inner one the row, so they go into
        // indexPathForRow as (j, i).
        for (size_t i = 0; i < sections.size(); ++i)
            for (size_t j = 0; j < sections[i].size(); ++j)
                if (ZVPickerModel::nameOf(sections[i][j]) == name)
                    picker->didSelectRowAtIndexPath(
                        *picker->myTableView(),
                        NSIndexPath::indexPathForRow(int64_t(j), int64_t(i)));
    }
    EXPECT_EQ(picker->model().chooseDataAr().size(), 2u);
    picker->upData();
    settle();
    // The picker must hand its choice to the editor already on the stack. A new editor would have
    // lost the typed name.
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_TRUE(shows("2位成员"));
    screenshot("contacts-tag-editor-two-members.png");

    clearLog();
    // The run loop does not turn between the two calls, so the second tap comes before the first
    // request can have been answered.
    editor->completeClicked();
    editor->completeClicked();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }));
    EXPECT_EQ(hostLog("/api/srvc/v1/tagCreate").size(), 1u) << "one tap sequence, one tag";
    EXPECT_EQ(hostTags()["骑行"], (std::vector<std::string>{"10000007", "10000006"}));
    // Three seeded tags and the new one make four. The new tag is then opened at row 3, so it has
    // to be in the list by now.
    ASSERT_TRUE(waitUntil([&] { return list->dataAr().size() == 4; }));

    // Editing: one member swiped away, the name kept.
    list->didSelectRowAtIndexPath(*list->myTableView(), NSIndexPath::indexPathForRow(3, 0));
    settle();
    editor = std::dynamic_pointer_cast<ZVNewTagUserVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(shows("编辑标签"));
    ASSERT_EQ(editor->dataAr().size(), 2u);
    // The host holds the members as 10000007, 10000006, so row 0 is Grace, and removing her leaves
    // 10000006.
    editor->commitEditingStyle(*editor->myTableView(), UITableViewCellEditingStyle::Delete,
                               NSIndexPath::indexPathForRow(0, 0));
    EXPECT_TRUE(shows("1位成员"));
    editor->completeClicked();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }));
    EXPECT_EQ(hostTags()["骑行"], (std::vector<std::string>{"10000006"}));
    settle();  // the editor's slide out ends before the test does
}

}  // namespace
