// The notice and introduction editor in a real window on the virtual clock
// against the local service host, signed in as Dave (owner of "周末徒步",
// ordinary member of "读书会"): viewing and editing, the placeholder that is
// never published, a refusal that keeps editing, one request per tap, and an
// introduction that never undoes a rename made meanwhile.
#include "Kits/KeyboardManager/KeyboardManager.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITextView.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupTexViewVc.h"
#include "modules/groups/Screens/ZVGroupsSharLinkVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace grouptexteditor {
namespace {

constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
// Type 1 of the editor publishes through kNotice and type 2 through kUpdate. The tests both count
// requests under these paths and plant faults on them, so a changed path would also make the
// checks for an empty log pass without proving anything.
constexpr const char* kNotice = "/api/srvc/v1/groupANNCUpdate";
constexpr const char* kUpdate = "/api/srvc/v1/groupUpdate";

// "周末徒步" has an introduction but no notice, and "读书会" has neither. An empty group_annc on the host
// after a failed publish therefore proves that nothing was stored. Dave's role "1" in the first
// group and "3" in the second decide which edits the host accepts.
devhost::Json editorSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "group_info": "每周六早上出发", "members": [{"user_id": "10000004", "role": "1"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]}
    ]
  })");
}

// Tests drive the editor by calling its button action directly and setting the text view's text.
// They then compare three places: the screen, the host's state and the texts handed to the
// callback.
class GroupTextEditorTest : public metest::MeTest {
  protected:
    // The saved account has to carry the user_id that the seed gives Dave, 10000004, because the
    // roles in the seed's groups are tied to that id.
    void SetUp() override {
        startHost(editorSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
    }
    // Each round runs the clock on by 0.05 before it asks, so the predicate sees the screen after
    // pending work has had a chance to finish.
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            settle(0.05);
            return pred();
        });
    }
    // The record as the chat-info screen holds it after its fetch.
    static Ref<ZVGroupDetailDataModel> record(const std::string& id, const std::string& name,
                                              const std::string& annc, const std::string& info) {
        auto r = alloc<ZVGroupDetailDataModel>();
        r->group_id = id;
        r->group_name = name;
        // An empty argument leaves the field unassigned instead of storing an empty string. That
        // is how the tests ask for a record without a text, which the editor shows as its
        // placeholder.
        if (!annc.empty()) r->group_annc = annc;
        if (!info.empty()) r->group_info = info;
        return r;
    }
    // Clearing the list first means that published holds only what this editor reports. The
    // callback writes into the fixture. The record is shared with the caller and need not agree
    // with the host, which lets a test hand in a stale name.
    Ref<ZVGroupTexViewVc> open(const Ref<ZVGroupDetailDataModel>& r, int64_t type) {
        published.clear();
        auto vc =
            ZVGroupTexViewVc::pushFromVC(nav->topViewController(), r, type,
                                         [this](const std::string& t) { published.push_back(t); });
        settle();
        return vc;
    }
    // A button without a title gives "", which matches neither "编辑" nor "完成", so a wait on the
    // title keeps waiting.
    std::string title(const Ref<ZVGroupTexViewVc>& vc) {
        return vc->button()->titleForState(UIControlState::Normal).value_or("");
    }
    // Returns a copy taken inside withState, so checks run on a fixed snapshot. Call it again
    // after a further publish, as the old copy does not follow the host.
    devhost::Group hostGroup(const std::string& id) {
        devhost::Group g;
        server_->withState([&](devhost::State& st) { g = st.groups.at(id); });
        return g;
    }
    std::vector<std::string> published;
};

// The record has no notice, so type 1 starts from the placeholder while type 2 starts from a real
// introduction. Both end with the same typed text, which must land in group_annc for type 1 and in
// group_info for type 2.
TEST_F(GroupTextEditorTest, ViewsThenEditsAndPublishesByType) {
    struct Case {
        int64_t type;
        const char* title;
        const char* path;
        const char* shown;
    } cases[] = {
        {1, "群公告", kNotice, "发布公告"},
        {2, "群介绍", kUpdate, "每周六早上出发"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        clearLog();
        auto vc = open(record(kHike, "周末徒步", "", "每周六早上出发"), c.type);
        EXPECT_TRUE(shows(c.title));
        EXPECT_EQ(vc->textView()->text(), c.shown);
        EXPECT_EQ(title(vc), "编辑");
        EXPECT_FALSE(vc->textView()->isUserInteractionEnabled());
        screenshot(std::string("group_text_view_") + std::to_string(c.type) + ".png");

        vc->actiongClicked();
        EXPECT_EQ(title(vc), "完成");
        EXPECT_TRUE(vc->textView()->isEditable());
        EXPECT_TRUE(vc->textView()->isUserInteractionEnabled());
        vc->textView()->setText("集合地点改到北门");
        screenshot(std::string("group_text_edit_") + std::to_string(c.type) + ".png");
        vc->actiongClicked();
        vc->actiongClicked();  // a second quick tap sends nothing more
        // The title returning to "编辑" marks an accepted publish; after a failure it stays "完成".
        ASSERT_TRUE(until([&] { return title(vc) == "编辑"; }));
        EXPECT_EQ(hostLog(c.path).size(), 1u);
        EXPECT_EQ(published, std::vector<std::string>{"集合地点改到北门"});
        // Still open, viewing the new text, and editable again.
        EXPECT_EQ(nav->topViewController(), vc);
        EXPECT_FALSE(vc->textView()->isUserInteractionEnabled());
        auto g = hostGroup(kHike);
        EXPECT_EQ(c.type == 1 ? g.group_annc : g.group_info, "集合地点改到北门");
        // Checked because publishing an introduction also sends a group name, which must not alter
        // the one on the host.
        EXPECT_EQ(g.group_name, "周末徒步");
        vc->actiongClicked();
        EXPECT_EQ(title(vc), "完成");
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupTextEditorTest, ThePlaceholderIsNeverPublished) {
    struct Case {
        const char* what;
        int64_t type;
        const char* placeholder;
    } cases[] = {{"notice", 1, "发布公告"}, {"introduction", 2, "发布介绍"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        auto vc = open(record(kHike, "周末徒步", "", ""), c.type);
        EXPECT_TRUE(vc->showingPlaceholder());
        EXPECT_EQ(vc->textView()->text(), c.placeholder);
        // "编辑" over the placeholder starts from an empty text; "完成" on
        // it is refused and keeps editing.
        vc->actiongClicked();
        EXPECT_EQ(vc->textView()->text(), "");
        vc->actiongClicked();
        EXPECT_TRUE(until([&] { return shows("编辑的数据不能为空"); }));
        EXPECT_EQ(title(vc), "完成");
        // Running the clock on before reading the logs gives a request sent late the time to
        // appear there.
        settle(2.5);
        EXPECT_TRUE(hostLog(kNotice).empty());
        EXPECT_TRUE(hostLog(kUpdate).empty());
        EXPECT_TRUE(published.empty());
        nav->popViewControllerAnimated(false);
        settle();
    }

    // Deleting every character of a real text is refused the same way.
    auto vc = open(record(kHike, "周末徒步", "周六见", ""), 1);
    vc->actiongClicked();
    // Only a placeholder is emptied when editing starts; a real text stays as the starting point.
    EXPECT_EQ(vc->textView()->text(), "周六见");
    vc->textView()->setText("");
    vc->actiongClicked();
    EXPECT_TRUE(until([&] { return shows("编辑的数据不能为空"); }));
    EXPECT_TRUE(hostLog(kNotice).empty());
}

// The editor is opened directly, without the chat-info screen and its own check of the role, so
// the member's attempt really reaches the host.
TEST_F(GroupTextEditorTest, ARefusalOrALostReplyKeepsEditing) {
    struct Case {
        const char* what;
        const char* group;
        devhost::Json fault;  // null: none
        const char* toast;
    } cases[] = {
        // The host, not the screen, checks the right to edit.
        {"member refused by the host", kBooks, nullptr, "noPermission"},
        {"dropped", kHike, {{"drop", "before_reply"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vc = open(record(c.group, "x", "", ""), 1);
        if (!c.fault.is_null()) fault(kNotice, c.fault);
        vc->actiongClicked();
        vc->textView()->setText("新公告");
        vc->actiongClicked();
        // Waits on sending() and not on the title, since a failed publish leaves the title at "完成"
        // and gives no other sign that it is over.
        ASSERT_TRUE(until([&] { return !vc->sending(); }));
        if (c.toast) {
            EXPECT_TRUE(until([&] { return shows(c.toast); }));
        }
        EXPECT_EQ(title(vc), "完成");
        EXPECT_EQ(vc->textView()->text(), "新公告");
        EXPECT_TRUE(published.empty());
        EXPECT_EQ(hostGroup(c.group).group_annc, "");
        settle(3);
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupTextEditorTest, TheIntroductionCarriesTheNameTheHostHoldsNow) {
    // The chat-info screen loaded "周末徒步"; Eve's rename came after.
    auto held = record(kHike, "周末徒步", "", "每周六早上出发");
    // The rename is made straight in the host's state, so the held record still says "周末徒步" when
    // the editor opens.
    server_->withState([](devhost::State& st) { st.groups.at(kHike).group_name = "周日徒步"; });
    auto vc = open(held, 2);
    vc->actiongClicked();
    vc->textView()->setText("改成周日出发");
    vc->actiongClicked();
    ASSERT_TRUE(until([&] { return title(vc) == "编辑"; }));
    // One fetch in all, opening included: publishing asks for the current name, and the update
    // then carries "周日徒步" instead of the held one.
    EXPECT_EQ(hostLog("/api/srvc/v1/groupGet").size(), 1u);
    auto g = hostGroup(kHike);
    EXPECT_EQ(g.group_info, "改成周日出发");
    EXPECT_EQ(g.group_name, "周日徒步");

    // Without the fetch's answer the held name is all there is.
    fault("/api/srvc/v1/groupGet", {{"reply", {{"s", "-1"}, {"m", "busy"}}}});
    vc->actiongClicked();
    vc->textView()->setText("再改一次");
    vc->actiongClicked();
    ASSERT_TRUE(until([&] { return title(vc) == "编辑"; }));
    g = hostGroup(kHike);
    EXPECT_EQ(g.group_info, "再改一次");
    // The name fetched for the first publish was not kept in the held record. With the fetch
    // refused, the update carries "周末徒步" again and replaces "周日徒步" on the host.
    EXPECT_EQ(g.group_name, "周末徒步");
}

TEST_F(GroupTextEditorTest, EditingKeepsTheTextInSightAboveTheKeyboard) {
    // As the app runs: the keyboard manager lifts screens over the keyboard.
    KeyboardManager::shared()->setEnable(true);
    auto vc = open(record(kHike, "周末徒步", "周六见", ""), 1);
    // Measured in window coordinates, so a shift of any parent view would show up in origin.y; the
    // text view's own frame would hide it.
    const CGRect viewing = vc->textView()->convertRectToView(vc->textView()->bounds(), nullptr);
    vc->actiongClicked();
    settle(1);
    const CGRect editing = vc->textView()->convertRectToView(vc->textView()->bounds(), nullptr);
    // The text stays where it was, under the navigation bar, and ends above
    // the keyboard.
    EXPECT_EQ(editing.origin.y, viewing.origin.y);
    EXPECT_LT(editing.size.height, viewing.size.height);
    EXPECT_TRUE(shows("周六见"));
    screenshot("group_text_keyboard.png");
    vc->textView()->setText("周日见");
    vc->actiongClicked();
    ASSERT_TRUE(until([&] { return !vc->editing(); }));
    settle(1);
    EXPECT_EQ(vc->textView()->frame().size.height, viewing.size.height);
    // The manager is one shared object, so its setting would otherwise carry over into later
    // tests.
    KeyboardManager::shared()->setEnable(false);
}

TEST_F(GroupTextEditorTest, TheChatInfoRowsOpenTheEditorAndTheShareLink) {
    auto info = ZVGroupMaterialVc::pushFromVC(nav->topViewController(), kHike, 1);
    // The label under the rows serves as the sign that the group's record has arrived; the rows
    // are selected only after that.
    ASSERT_TRUE(until([&] { return info->bottomLabel() != nullptr; }));
    auto& table = *info->myTableView();
    info->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVGroupsSharLinkVc>(nav->topViewController()));
    nav->popViewControllerAnimated(false);
    settle();

    // Row 3 opens the notice editor, type 1, whereas row 0 above led to the share link. The editor
    // here was opened by the chat-info screen, so its callback feeds that screen and not the
    // fixture's list.
    info->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(3, 0));
    settle();
    auto editor = std::dynamic_pointer_cast<ZVGroupTexViewVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->myType, 1);
    editor->actiongClicked();
    editor->textView()->setText("周六七点北门集合");
    editor->actiongClicked();
    ASSERT_TRUE(until([&] { return !editor->editing(); }));
    // The opener's record carries the new notice at once.
    EXPECT_EQ(info->myGroupMode()->group_annc, "周六七点北门集合");
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(shows("周六七点北门集合"));
}

// Dave has role "3" in "读书会". Row 4, the introduction, is stopped on the chat-info screen itself,
// which is why that screen must still be on top afterwards.
TEST_F(GroupTextEditorTest, AnOrdinaryMemberIsToldAndNoEditorOpens) {
    auto books = ZVGroupMaterialVc::pushFromVC(nav->topViewController(), kBooks, 1);
    ASSERT_TRUE(until([&] { return books->bottomLabel() != nullptr; }));
    books->didSelectRowAtIndexPath(*books->myTableView(), NSIndexPath::indexPathForRow(4, 0));
    EXPECT_TRUE(until([&] { return shows("只有群主或群管理员才能修改群介绍"); }));
    EXPECT_EQ(nav->topViewController(), books);
    settle(2.5);
}

}  // namespace
}  // namespace grouptexteditor
