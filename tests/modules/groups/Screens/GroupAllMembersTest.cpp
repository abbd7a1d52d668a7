// The all-members screen in a real window on the virtual clock: the search
// by name, pinyin and initials (never the alias), the 30-unit field, the
// permission to open a member, and the chat-info screen opening it with the
// group's rule against the local service host.
#include <any>

#include "Automation/Query.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/groups/Screens/ZVGroupAllMemberVc.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace groupallmembers {
namespace {

// The signed-in user Dave owns the first group and is an ordinary member of the second. The
// permission test depends on that difference.
constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";

devhost::Json membersSeed() {
    // Dave's two small groups differ in role and in is_allow_add, which is "0" in the second. The
    // third has nine members, enough for the chat-info grid to show its button for more, and the
    // users from 10000021 on exist just to fill it.
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"},
      {"user_id": "10000021", "zv_id": "M000000021", "user_name": "Ann"},
      {"user_id": "10000022", "zv_id": "M000000022", "user_name": "Ben"},
      {"user_id": "10000023", "zv_id": "M000000023", "user_name": "Cat"},
      {"user_id": "10000024", "zv_id": "M000000024", "user_name": "Dan"},
      {"user_id": "10000025", "zv_id": "M000000025", "user_name": "Eli"},
      {"user_id": "10000026", "zv_id": "M000000026", "user_name": "Fay"},
      {"user_id": "10000027", "zv_id": "M000000027", "user_name": "Gus"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "3"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "flags": {"is_allow_add": "0"},
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]},
      {"group_id": "2000000006", "group_no": "600006", "group_name": "摄影外拍",
       "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "3"},
                   {"user_id": "10000021", "role": "3"}, {"user_id": "10000022", "role": "3"},
                   {"user_id": "10000023", "role": "3"}, {"user_id": "10000024", "role": "3"},
                   {"user_id": "10000025", "role": "3"}, {"user_id": "10000026", "role": "3"},
                   {"user_id": "10000027", "role": "3"}]}
    ]
  })");
}

// An empty alias leaves member_alias unset instead of storing empty text, so the record looks like
// one whose reply had no alias.
Ref<ZVGroupItemsDatModel> member(const std::string& id, const std::string& name,
                                 const std::string& alias = "") {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->user_name = name;
    if (!alias.empty()) m->member_alias = alias;
    m->role = std::string("3");
    return m;
}

class GroupAllMembersTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(membersSeed());
        // Dave becomes the current account through a locally saved record, with no sign-in call.
        // His id must match the seed, since his role there decides what he may open.
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
        // Takes the place of the member detail screen: a tap is recorded with its arguments and
        // nothing is pushed, so the list stays on top after it.
        ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC.set(
            [this](ZVOpeners::From, const std::string& userId, const JsonValue& postDic,
                   int64_t type) {
                opened.push_back({userId, postDic.dump(), type});
            });
    }
    bool until(const std::function<bool()>& pred) {
        return waitUntil([&] {
            // Each poll first lets the virtual clock run 0.05 on, which gives replies and layout a
            // chance to arrive before the condition is asked.
            settle(0.05);
            return pred();
        });
    }
    static ZVGroupAllMemberVc::Members crew() {
        return {member("10000011", "张三", "领队"), member("10000012", "李四"),
                member("10000013", "Bob"), member("10000014", "王小明")};
    }
    Ref<ZVGroupAllMemberVc> open(const ZVGroupAllMemberVc::Members& members, bool allow) {
        // The group id is fixed, so a recorded tap is expected to carry 2000000002 whichever
        // members were passed in.
        auto vc = ZVGroupAllMemberVc::pushFromVC(nav->topViewController(), members, kHike, allow);
        settle();
        return vc;
    }
    static std::vector<std::string> rows(const Ref<ZVGroupAllMemberVc>& vc) {
        std::vector<std::string> out;
        // dataAr is the list after filtering. It is read by user_name even where the row on screen
        // shows an alias.
        for (const auto& m : vc->dataAr) out.push_back(m->user_name.value_or(""));
        return out;
    }
    struct Opened {
        std::string userId, postDic;
        int64_t type;
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
};

TEST_F(GroupAllMembersTest, SearchesTheUserNameByTextPinyinAndInitials) {
    auto vc = open(crew(), true);
    EXPECT_TRUE(shows("全部群成员"));
    // The rows show the alias, in the opener's order.
    EXPECT_TRUE(shows("领队"));
    EXPECT_EQ(rows(vc), (std::vector<std::string>{"张三", "李四", "Bob", "王小明"}));
    screenshot("group_all_members.png");
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"张", {"张三"}}, {"zhang", {"张三"}},
        {"ZS", {"张三"}}, {"ls", {"李四"}},
        {"bo", {"Bob"}},  {"xiao", {"王小明"}},
        {"领队", {}},  // the alias is shown, not searched
        {"q", {}},        {"", {"张三", "李四", "Bob", "王小明"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The delegate method is called directly with a range over the whole present text, so each
        // case replaces the one before. The length must be in UTF-16 units, as NSRange counts.
        // "ZS" finds 张三 by initials whatever the case, and "xiao" finds 王小明 from the middle of the
        // name.
        auto& field = *vc->textFileld();
        vc->shouldChangeCharactersInRange(field, NSRange{0, utf16Length(field.text())}, c.text);
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(rows(vc), c.found);
        EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), int64_t(c.found.size()));
        // The clear button is there just while the field holds text.
        EXPECT_EQ(vc->closeIm()->isHidden(), std::string(c.text).empty());
    }
    // The last case left the field empty, so inserting at 0 makes its text exactly "z".
    vc->shouldChangeCharactersInRange(*vc->textFileld(), NSRange{0, 0}, "z");
    screenshot("group_all_members_search.png");
    vc->tapActions();
    EXPECT_EQ(vc->textFileld()->text(), "");
    EXPECT_TRUE(vc->closeIm()->isHidden());
    EXPECT_EQ(rows(vc).size(), 4u);
}

TEST_F(GroupAllMembersTest, APastedTextKeepsItsFirstThirtyUnits) {
    auto members = crew();
    // The name is 34 long, longer than the field allows. A search with all 40 pasted letters would
    // miss it, while the first 30 match its beginning, so the result shows that the cut text is
    // what gets searched.
    members.push_back(member("10000015", std::string(30, 'a') + "tail"));
    auto vc = open(members, true);
    auto& field = *vc->textFileld();
    vc->shouldChangeCharactersInRange(field, NSRange{0, 0}, std::string(40, 'a'));
    EXPECT_EQ(field.text(), std::string(30, 'a'));
    EXPECT_EQ(rows(vc), std::vector<std::string>{std::string(30, 'a') + "tail"});
    // A character is never cut in two: 29 letters and an emoji pair fill 31.
    vc->tapActions();
    // The paste is 29 letters, a pair of two units and an x, 32 in all. A cut at 30 would fall
    // inside the pair, so the whole emoji goes and 29 units stay.
    vc->shouldChangeCharactersInRange(field, NSRange{0, 0}, std::string(29, 'b') + "😀x");
    EXPECT_EQ(field.text(), std::string(29, 'b'));
}

TEST_F(GroupAllMembersTest, ATapOpensAMemberOnlyWhereDetailsAreAllowed) {
    auto vc = open(crew(), true);
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(1, 0));
    // Row 1 is 李四. Her id is passed on its own and again as target_id, next to the id of the group
    // the list was opened for.
    EXPECT_EQ(opened, (std::vector<Opened>{
                          {"10000012", R"({"group_id":"2000000002","target_id":"10000012"})", 2}}));
    nav->popViewControllerAnimated(false);
    settle();

    opened.clear();
    auto closed = open(crew(), false);
    // The first and the last row stand for the list: the refusal does not depend on which member
    // is tapped.
    for (int64_t row : {0, 3}) {
        closed->didSelectRowAtIndexPath(*closed->myTableView(),
                                        NSIndexPath::indexPathForRow(row, 0));
        EXPECT_TRUE(until([&] { return shows("不允许查看群成员信息"); }));
        // Gives the message time to go away. Otherwise the check for the second row could be met
        // by the message of the first.
        settle(2.5);
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(GroupAllMembersTest, AnEmptyListShowsOnlyTheTitle) {
    auto vc = open({}, true);
    EXPECT_TRUE(shows("全部群成员"));
    // Without members neither the search field nor the table is built, so code that uses these
    // accessors has to expect null.
    EXPECT_FALSE(vc->textFileld());
    EXPECT_FALSE(vc->myTableView());
    // Records that are not there are left out.
    auto holes = open({nullptr, member("10000012", "李四")}, true);
    EXPECT_EQ(rows(holes), std::vector<std::string>{"李四"});
}

TEST_F(GroupAllMembersTest, TheChatInfoScreenOpensItWithTheGroupsRule) {
    struct Case {
        const char* group;
        // Dave owns the first group and may open details there. In the second he has role "3" and
        // is_allow_add is "0", so the list must open with allow off.
        bool allow;  // the owner always; a member only where the group allows
    } cases[] = {{kHike, true}, {kBooks, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto info = ZVGroupMaterialVc::pushFromVC(nav->topViewController(), c.group, 1);
        // The bottom label serves as the sign that the screen has its data. Tapping the header
        // earlier would act on a screen that is still loading.
        ASSERT_TRUE(until([&] { return info->bottomLabel() != nullptr; }));
        info->headerTapped(3, 0);
        settle();
        // The cast gives null if any other screen is on top, so it also proves that the tap opened
        // the member list.
        auto all = std::dynamic_pointer_cast<ZVGroupAllMemberVc>(nav->topViewController());
        ASSERT_TRUE(all);
        EXPECT_EQ(all->groupid, c.group);
        EXPECT_EQ(all->allow, c.allow);
        EXPECT_EQ(all->dataAr.size(), 2u);
        // Goes back to the root so that the next group's screen is pushed from the same starting
        // point.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GroupAllMembersTest, TheMoreButtonUnderAFullGridOpensEveryMember) {
    auto info = ZVGroupMaterialVc::pushFromVC(nav->topViewController(), "2000000006", 1);
    ASSERT_TRUE(until([&] { return info->bottomLabel() != nullptr; }));
    ASSERT_TRUE(info->grid().moreButton);
    settle();
    screenshot("group_info_full_grid.png");
    // The button sits under the second row of tiles, clear of every tile.
    automation::Query q;
    // The label carries the member count, nine in the seed, inside full-width brackets. Changing
    // the number of seeded members means changing this text.
    q.text = "更多群成员（9）";
    auto more = automation::find(q);
    ASSERT_TRUE(more);
    // Converting to a null view gives window coordinates. The button and the tiles may have
    // different parents, so their frames can be compared only after both are converted.
    const CGRect button = more->convertRectToView(more->bounds(), nullptr);
    for (const auto& tile : info->grid().tiles) {
        auto view = info->myTableView()->viewWithTag(tile.tag);
        ASSERT_TRUE(view);
        const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        // y grows downwards, so the button's top edge must be at or below the bottom edge of the
        // tile. Touching edges are allowed.
        EXPECT_GE(button.origin.y, CGRectGetMaxY(frame)) << tile.tag;
    }
    // A tap on the button itself, unlike the direct header call in the test before, so it also
    // shows that the button can be reached.
    tap(more);
    settle();
    auto all = std::dynamic_pointer_cast<ZVGroupAllMemberVc>(nav->topViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->dataAr.size(), 9u);
    // Dave owns this group too, so details may be opened.
    EXPECT_TRUE(all->allow);
    screenshot("group_all_members_from_info.png");
}

}  // namespace
}  // namespace groupallmembers
