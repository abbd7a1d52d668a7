// The name-card picker against the local service host: the friend list
// synchronised and counted, the pinyin search with its footer, a friend
// picked, a group picked through the second picker closing both, a short
// stack, and a refused list.
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendSearchVc.h"

#include "Automation/Query.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextField.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/UIButton.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace chatstab {
namespace cardpicker {
namespace {

// The paths whose request log shows how often each list was fetched; kFriends is also the one the
// refusal test makes fail.
constexpr const char* kFriends = "/api/srvc/v1/friendListGet";
constexpr const char* kGroups = "/api/srvc/v1/groupListGet";

bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// What the picker's callback delivered. The kind starts at -1 because 0 (friend) and 1 (group) are
// both real answers, and calls shows whether a pick was reported more than once.
struct Pick {
    int64_t kind = -1;
    Ref<RXJSONModel> record;
    int calls = 0;
};

// Tests open a picker from the tab and read its two lists: baseDataAr is the whole list, dataAr
// the rows left by the search. A pick travels back through the callback into the pick field while
// the pickers leave the stack.
class CardPickerTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        signIn();
        showTab(5);
    }

    // Gives null when the top screen is not a picker, so callers assert it before use.
    Ref<ZVChatFriendSearchVc> top() {
        return std::dynamic_pointer_cast<ZVChatFriendSearchVc>(
            tab_->navigationController()->topViewController());
    }

    // Opens kind 0, the friends, through the opener slot and waits until the list has arrived.
    // Without that wait the counts and searches below would run on an empty list. Failures are
    // reported with EXPECT, as this function returns a value.
    Ref<ZVChatFriendSearchVc> openFriends() {
        ZVOpeners::shared().ZVChatFriendSearchVc.pushFromVC(
            tab_, 0, [this](int64_t kind, const Ref<RXJSONModel>& record) {
                pick.kind = kind;
                pick.record = record;
                ++pick.calls;
            });
        settle(1);
        auto vc = top();
        EXPECT_TRUE(vc);
        if (vc) {
            EXPECT_TRUE(waitUntil([&] { return !vc->baseDataAr().empty(); }));
        }
        return vc;
    }

    static void search(const Ref<ZVChatFriendSearchVc>& vc, const std::string& text) {
        // The field is filled and the search started separately, as setting the text from code
        // does not count as typing. The typed way is tested through the header view.
        vc->searchField()->setText(text);
        vc->shearchAtion(text);
    }

    // The names in row order, for both kinds of picker. Friends and groups keep their names in
    // different fields, hence the two casts; a missing name becomes an empty string.
    static std::vector<std::string> names(const Ref<ZVChatFriendSearchVc>& vc) {
        std::vector<std::string> out;
        for (const auto& r : vc->dataAr()) {
            if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(r))
                out.push_back(f->name.value_or(""));
            if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(r))
                out.push_back(g->group_name.value_or(""));
        }
        return out;
    }

    // Compares the view itself, not its text: the count label can keep its text while it is not
    // the table's footer.
    static bool footerIsCount(const Ref<ZVChatFriendSearchVc>& vc) {
        return vc->myTableView()->tableFooterView() == vc->bottomLa();
    }

    Pick pick;
};

TEST_F(CardPickerTest, FriendsAreListedSearchedByPinyinAndPickedOnce) {
    auto vc = openFriends();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->navigationItem()->title(), "选择佐友");
    const size_t all = vc->baseDataAr().size();
    EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), int64_t(all));
    // The count in the footer is that of the whole list, as nothing is filtered yet.
    EXPECT_EQ(vc->bottomLa()->text(), "共" + std::to_string(all) + "条数据");
    EXPECT_TRUE(footerIsCount(vc));
    EXPECT_TRUE(showing("选择佐群"));
    // Nothing cached yet: the first request asks for the whole list.
    ASSERT_EQ(requestLog(kFriends).size(), 1u);
    // A body without "fields" and one with an empty list both pass, because value() falls back to
    // an empty array.
    EXPECT_TRUE(requestLog(kFriends)[0].body.value("fields", devhost::Json::array()).empty())
        << requestLog(kFriends)[0].body.dump();
    EXPECT_TRUE(ZVFriendListArarryModel::getData()) << "the synced list is stored";

    struct Case {
        const char* text;
        std::vector<std::string> found;
        bool count;
    };
    // The cases run one after another on the same picker. As 小E is found by xiaoe right after xe,
    // and the whole list returns after a search without a match, each search must start from
    // baseDataAr and not from the previous result.
    const Case cases[] = {
        {"xe", {"小E"}, false},     // the remark's pinyin initials
        {"xiaoe", {"小E"}, false},  // its full pinyin
        {"qqqqzz", {}, false},      // no match: no rows, no footer
        {"$$^&%", {}, true},        // the clear icon: the whole list again
        {"", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        search(vc, c.text);
        if (c.count) {
            EXPECT_EQ(vc->dataAr().size(), all);
            EXPECT_TRUE(footerIsCount(vc));
        } else {
            EXPECT_EQ(names(vc), c.found);
            // During a search the count label is not the footer, even when rows were found.
            EXPECT_FALSE(footerIsCount(vc));
        }
    }
    screenshot("card_picker_friends.png");

    search(vc, "xe");
    // Row 0 is now the first search result, so the pick has to be looked up in the filtered rows.
    // Looking in the whole list could return someone else.
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 0));
    settle(1);
    EXPECT_EQ(pick.calls, 1);
    EXPECT_EQ(pick.kind, 0);
    auto eve = std::dynamic_pointer_cast<ZVFriendListModel>(pick.record);
    ASSERT_TRUE(eve);
    EXPECT_EQ(eve->user_id, kEve);
    // The picker leaves the stack by itself after a pick; the callback does not pop anything.
    EXPECT_EQ(tab_->navigationController()->topViewController(), tab_);
}

TEST_F(CardPickerTest, TheSearchHeaderFiltersAsTypedAndRowsShowNoCheckMark) {
    auto vc = openFriends();
    ASSERT_TRUE(vc);
    const size_t all = vc->baseDataAr().size();
    auto field = vc->headerView()->textFileld();
    // Typed as a person does: through the field's edit check.
    vc->headerView()->shouldChangeCharactersInRange(*field, NSRange{0, 0}, "fr");
    EXPECT_EQ(field->text(), "fr");
    EXPECT_EQ(names(vc), std::vector<std::string>{"Frank"});
    EXPECT_FALSE(footerIsCount(vc));
    // The clear button empties the field, brings every row back and puts the count in the footer
    // again.
    vc->headerView()->closeTapped();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(vc->dataAr().size(), all);
    EXPECT_TRUE(footerIsCount(vc));

    for (int64_t row = 0; row < int64_t(all); ++row) {
        auto cell = std::dynamic_pointer_cast<ZVNewGroupCell>(
            vc->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell) << row;
        EXPECT_TRUE(cell->chooseBu()->isHidden()) << "a pick returns at once: no mark";
    }
}

TEST_F(CardPickerTest, AGroupFromTheSecondPickerClosesBoth) {
    auto friends = openFriends();
    ASSERT_TRUE(friends);
    // Pushes the groups picker on top of the first, so the stack is now the tab, the friends and
    // the groups.
    friends->tapAction();
    settle(1);
    auto groups = top();
    ASSERT_TRUE(groups);
    // Makes sure a second picker was opened; both have the same class, so the cast in top() could
    // not tell them apart.
    ASSERT_NE(groups, friends);
    EXPECT_EQ(groups->navigationItem()->title(), "选择佐群");
    ASSERT_TRUE(waitUntil([&] { return !groups->baseDataAr().empty(); }));
    ASSERT_EQ(requestLog(kGroups).size(), 1u);
    EXPECT_EQ(groups->heightForHeaderInSection(*groups->myTableView(), 0), 0);
    // The initials of 周末徒步 (zhou mo tu bu).
    search(groups, "zmtb");
    ASSERT_EQ(names(groups), std::vector<std::string>{"周末徒步"});
    screenshot("card_picker_groups.png");
    groups->didSelectRowAtIndexPath(*groups->myTableView(), NSIndexPath::indexPathForRow(0, 0));
    settle(1);
    EXPECT_EQ(pick.calls, 1);
    // The callback was given to the first picker, yet the group chosen in the second one reaches
    // it, with kind 1 in place of 0.
    EXPECT_EQ(pick.kind, 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZVGroupListModel>(pick.record));
    EXPECT_EQ(tab_->navigationController()->topViewController(), tab_);
    // One controller left means that both pickers were removed, not just the upper one.
    EXPECT_EQ(tab_->navigationController()->viewControllers().size(), 1u);
}

TEST_F(CardPickerTest, AGroupsPickerOnAShortStackPopsToTheRoot) {
    // Opened straight on the root: fewer than three screens, no index below it.
    ZVChatFriendSearchVc::pushFromVC(tab_, 1, [this](int64_t kind, const Ref<RXJSONModel>&) {
        // Here the stack is the tab and this picker, two screens, so going back two steps as in
        // the test above is not possible. The pick must still be reported and end on the tab.
        pick.kind = kind;
        ++pick.calls;
    });
    settle(1);
    auto groups = top();
    ASSERT_TRUE(groups);
    ASSERT_TRUE(waitUntil([&] { return !groups->dataAr().empty(); }));
    groups->didSelectRowAtIndexPath(*groups->myTableView(), NSIndexPath::indexPathForRow(0, 0));
    settle(1);
    EXPECT_EQ(pick.kind, 1);
    EXPECT_EQ(tab_->navigationController()->topViewController(), tab_);
}

TEST_F(CardPickerTest, ARefusedListStaysEmptyAndShowsTheReason) {
    devhost::FaultRule rule;
    rule.method = "POST";
    rule.path = kFriends;
    rule.action = {{"reply", {{"s", "-1"}, {"m", "列表不可用"}}}};
    // The rule has to be in place before the picker opens, since opening it is what sends the
    // request.
    server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    // No callback is passed, as nothing is picked in this test.
    ZVOpeners::shared().ZVChatFriendSearchVc.pushFromVC(tab_, 0, nullptr);
    settle(0.5);
    auto vc = top();
    ASSERT_TRUE(vc);
    EXPECT_TRUE(waitUntil([&] { return showing("列表不可用"); }));
    EXPECT_TRUE(vc->baseDataAr().empty());
    EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), 0);
    // A failed load does not show a count of 0; the footer is left out altogether.
    EXPECT_FALSE(footerIsCount(vc));
    // The groups row still works.
    vc->tapAction();
    settle(1);
    EXPECT_NE(top(), vc);
}

}  // namespace
}  // namespace cardpicker
}  // namespace chatstab
