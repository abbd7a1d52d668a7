// The contact picker without its screen: what each mode lists, marks and
// counts, the A-Z pass and its stale results, search, "全选", the mute-all
// switch, and what a confirm sends.
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "modules/contacts/Model/ZVPickerModel.h"

namespace {

using Rows = ZVPickerModel::Rows;

// The defaults describe a friend who is listed: status "1" and is_blacklist "0". An empty alias
// leaves user_alias unset, so the display name falls back to user_name.
Ref<ZVFriendListModel> person(const std::string& id, const std::string& name,
                              const std::string& alias = "", const std::string& status = "1",
                              const std::string& blacklist = "0") {
    auto p = alloc<ZVFriendListModel>();
    p->user_id = id;
    p->user_name = name;
    if (!alias.empty()) p->user_alias = alias;
    p->status = status;
    p->is_blacklist = blacklist;
    return p;
}

// isSelected is the text "0" or "1", and mode 3 reads it to decide who starts chosen.
Ref<ZVGroupItemsDatModel> member(const std::string& id, const std::string& name,
                                 const std::string& selected = "0") {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->user_name = name;
    m->name = name;
    m->status = "1";
    m->isSelected = selected;
    return m;
}

Ref<ZVGroupListModel> group(const std::string& id, const std::string& name) {
    auto g = alloc<ZVGroupListModel>();
    g->group_id = id;
    g->group_name = name;
    g->name = name;
    g->status = "1";
    return g;
}

// 张三, 李四 (alias "阿四"), Zed, amy, 1号; Judy blocked; Gone not a friend any
// more; one without a name.
std::vector<Ref<ZVFriendListModel>> friends() {
    // Eight records, of which five end up listed: ids 1 to 5. Ids 6, 7 and 8 each miss one
    // condition: not blocked, still a friend, has a name.
    return {person("1", "张三"),          person("2", "李四", "阿四"),
            person("3", "Zed"),           person("4", "amy"),
            person("5", "1号"),           person("6", "Judy", "", "1", "1"),
            person("7", "Gone", "", "0"), person("8", "")};
}

std::string names(const Rows& rows) {
    std::string out;
    // The comma depends on the text so far and not on the index, so leading rows without a name
    // leave no trace in the result.
    for (const auto& r : rows) out += (out.empty() ? "" : ",") + ZVPickerModel::nameOf(r);
    return out;
}

// Renders the sections as title[names], such as "A[阿四,amy]". Using at() makes a section without a
// title throw. No sections at all gives an empty string.
std::string shown(const ZVPickerModel& m) {
    std::string out;
    for (size_t i = 0; i < m.dataAr().size(); ++i)
        out += m.titleAr().at(i) + "[" + names(m.dataAr()[i]) + "]";
    return out;
}

// One whole A-Z pass: prepareSections takes the input, computeSections works on that input alone,
// and applySections puts the result into the model unless it has been overtaken. The tests on
// stale results call the three steps apart. The assertion returns from this helper and not from
// the calling test.
void pass(ZVPickerModel& m) {
    ASSERT_TRUE(m.applySections(ZVPickerModel::computeSections(m.prepareSections())));
}

// Looks in baseDataAr and not in the sections, so a row hidden by a search can still be found. The
// first match wins. A missing name records a failure and returns null.
ZVPickerModel::Row rowNamed(const ZVPickerModel& m, const std::string& name) {
    for (const auto& r : m.baseDataAr())
        if (ZVPickerModel::nameOf(r) == name) return r;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
}

class PickerModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The limits are saved before a test builds its model. They show up in the counters: 3 for
        // mode 0, 50 for mode 3 and 5000 for mode 6.
        auto limits = ZVBaseConfigGModel::getData();
        limits->friendDelByList_max = "3";
        limits->group_admin_max = "50";
        limits->group_member_max = "5000";
        limits->saveData();
    }
    platform::testing::Harness harness_;
};

TEST_F(PickerModelTest, ModesOpenWithTheirTitleButtonsAndCounter) {
    struct Case {
        int64_t mode;
        const char* title;
        bool all, bar;
        const char* counter;
    };
    const Case cases[] = {
        {0, "批量删除", true, true, "已经选择 （0/0)"},
        {1, "新建佐群", true, true, "已经选择 （0/0)"},
        {2, "添加到标签", true, true, "已经选择 （0/0)"},
        {3, "管理员", true, true, "已经选择 （0/50)"},
        {4, "邀请加群", true, true, "已经选择 （0/0)"},
        {5, "移除成员", true, true, "已经选择 （0/0)"},
        {6, "新建佐群", true, true, "已经选择 （0/0)"},
        {7, "群转让", false, false, "已经选择 （0/0)"},
        {8, "成员禁言", false, true, "已经选择 （0/0)"},
        {9, "选择佐友", true, true, "已经选择 （0/0)"},
        {10, "选择佐群", true, true, "已经选择 （0/0)"},
        {11, "", true, true, "已经选择 （0/0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ZVPickerModel m(c.mode);
        EXPECT_EQ(m.title(), c.title);
        EXPECT_EQ(m.hasAllButton(), c.all);
        EXPECT_EQ(m.hasBar(), c.bar);
        // The text on opening differs from counterText: mode 6 opens with 0/0, while its
        // counterText already gives 0/5000. Mode 3 has its limit in the opening text.
        EXPECT_EQ(m.initialCounterText(), c.counter);
        EXPECT_EQ(m.barAlwaysVisible(), c.mode == 3);
    }
    EXPECT_EQ(ZVPickerModel(7).limit(), 1000);
    EXPECT_EQ(ZVPickerModel(6).counterText(), "已经选择 （0/5000)");
}

TEST_F(PickerModelTest, FriendsAreSectionedByDisplayNameWithoutBlockedOrGone) {
    ZVPickerModel m(6);
    m.setFriends(friends());
    pass(m);
    // 李四 files under A because the alias 阿四 is the display name. 1号 starts with a digit and goes
    // to "#".
    EXPECT_EQ(shown(m), "A[阿四,amy]Z[张三,Zed]#[1号]");
    EXPECT_EQ(m.listedCount(), 5u);
    // Of the eight records just Judy is missing here. Gone and the nameless one stay in the base
    // list and are left out when the sections are made, hence 7 against 5 listed.
    EXPECT_EQ(m.baseDataAr().size(), 7u) << "the blocked friend is not offered";
}

TEST_F(PickerModelTest, HandedInRecordsAreDisabledOrChosenByMode) {
    // Mode 4: the group's members are grey, cannot be tapped, and "全选"
    // ticks them without counting them.
    ZVPickerModel invite(4);
    // These are other objects than the ones from friends(), so a member is recognised by what the
    // record holds and not by the object.
    invite.setDisabledRecords({person("1", "张三"), person("3", "Zed")});
    invite.setFriends(friends());
    pass(invite);
    auto zhang = rowNamed(invite, "张三");
    EXPECT_TRUE(ZVPickerModel::isDisabled(zhang));
    // False tells the caller that the tap changed nothing.
    EXPECT_FALSE(invite.toggle(zhang));
    invite.chooseAll();
    EXPECT_TRUE(ZVPickerModel::isChosen(zhang));
    EXPECT_EQ(names(invite.chooseDataAr()), "阿四,amy,1号");
    // The second tap counts the list as fully chosen although the disabled rows were never in
    // chooseDataAr. It clears the ticks on those rows too.
    invite.chooseAll();
    EXPECT_TRUE(invite.chooseDataAr().empty());
    EXPECT_FALSE(ZVPickerModel::isChosen(zhang));

    // Mode 9: handed-in ids start chosen, in list order, and can be unchosen.
    ZVPickerModel forward(9);
    // The ids are given as 4, 1 but the choice comes out as 张三 (1), amy (4): the order of the
    // friend list, neither that of the ids nor that of the sections.
    forward.setChosenIds({"4", "1"});
    forward.setFriends(friends());
    pass(forward);
    EXPECT_EQ(names(forward.chooseDataAr()), "张三,amy");
    EXPECT_EQ(forward.counterText(), "已经选择 （2/1000)");
    EXPECT_TRUE(forward.toggle(rowNamed(forward, "张三")));
    EXPECT_EQ(names(forward.chooseDataAr()), "amy");

    // Mode 10: groups by group_name, handed-in ids chosen.
    ZVPickerModel groups(10);
    groups.setChosenIds({"2000000003"});
    // The titles come from the pinyin of group_name: 家 is jia, so J, and 摄 is she, so S.
    groups.setGroups({group("2000000002", "摄影群"), group("2000000003", "家长群")});
    pass(groups);
    EXPECT_EQ(shown(groups), "J[家长群]S[摄影群]");
    EXPECT_EQ(names(groups.chooseDataAr()), "家长群");

    // Mode 3: current admins start chosen; mode 5 works on copies.
    ZVPickerModel admins(3);
    // Eve has isSelected "1" and is counted as soon as the pass is done, giving 1/50.
    admins.setHandedMembers({member("11", "Eve", "1"), member("12", "Frank")});
    pass(admins);
    EXPECT_EQ(admins.counterText(), "已经选择 （1/50)");
    auto original = member("13", "Grace");
    ZVPickerModel remove(5);
    // The member without a name is dropped from the base list itself, unlike the nameless friend
    // in mode 6.
    remove.setHandedMembers({original, member("14", "")});
    pass(remove);
    ASSERT_EQ(remove.baseDataAr().size(), 1u);
    EXPECT_NE(remove.baseDataAr()[0], original);
    // The tap marks the model's copy, so a chooser that is left without confirming does not change
    // the opener's record.
    remove.toggle(remove.baseDataAr()[0]);
    EXPECT_EQ(original->isSelected, "0") << "the opener's record is left alone";
}

TEST_F(PickerModelTest, SearchShowsOneSectionAndKeepsTheChoice) {
    ZVPickerModel m(6);
    m.setFriends(friends());
    pass(m);
    m.toggle(rowNamed(m, "Zed"));
    // False means the model shows the matches itself and needs no new pass. "zs" finds 张三 by the
    // initials of zhang san.
    EXPECT_FALSE(m.search("zs"));
    EXPECT_EQ(shown(m), "zs[张三]");
    EXPECT_EQ(m.listedCount(), 1u);
    m.toggle(rowNamed(m, "张三"));
    EXPECT_FALSE(m.search("nobody"));
    EXPECT_EQ(shown(m), "nobody[]") << "a search without matches still shows its section";
    // Nothing searchable is left of this text, so the search ends: keyStr is unset, and true tells
    // the caller to run a pass to get the sections back.
    EXPECT_TRUE(m.search("$$^&%"));
    EXPECT_FALSE(m.keyStr());
    pass(m);
    EXPECT_EQ(shown(m), "A[阿四,amy]Z[张三,Zed]#[1号]");
    // Rows chosen by tapping stay in tapping order: Zed was tapped before the search and 张三 during
    // it. The searches and the new pass leave that choice alone.
    EXPECT_EQ(names(m.chooseDataAr()), "Zed,张三");

    // "全选" during a search takes exactly the matches; a second tap none.
    m.search("a");
    // 张三 matches through zhang and 1号 through hao. Zed has no "a" in it and stays out.
    EXPECT_EQ(shown(m), "a[张三,阿四,amy,1号]") << "by pinyin too";
    // The choice was Zed,张三 before this tap. It is replaced by the four matches and not added to,
    // so Zed loses its mark.
    m.chooseAll();
    EXPECT_EQ(names(m.chooseDataAr()), "张三,阿四,amy,1号");
    EXPECT_FALSE(ZVPickerModel::isChosen(rowNamed(m, "Zed")));
    m.chooseAll();
    EXPECT_TRUE(m.chooseDataAr().empty());
    // A search drops any pass still running, and its result cannot replace it.
    auto stale = ZVPickerModel::computeSections(m.prepareSections());
    m.search("amy");
    EXPECT_FALSE(m.applySections(stale));
    EXPECT_EQ(shown(m), "amy[amy]");
}

TEST_F(PickerModelTest, AnOvertakenPassIsDroppedAndAnEmptyOneShown) {
    ZVPickerModel m(6);
    m.setFriends(friends());
    // Both results are computed before either is applied, which plays out two passes finishing in
    // the wrong order. The later input wins whichever result arrives first.
    auto older = ZVPickerModel::computeSections(m.prepareSections());
    m.setFriends({person("9", "王五")});
    auto newer = ZVPickerModel::computeSections(m.prepareSections());
    EXPECT_TRUE(m.applySections(newer));
    EXPECT_FALSE(m.applySections(older));
    EXPECT_EQ(shown(m), "W[王五]");
    m.setFriends({});
    pass(m);
    EXPECT_EQ(shown(m), "") << "an empty list leaves no old section on screen";
    EXPECT_EQ(m.listedCount(), 0u);
}

TEST_F(PickerModelTest, MuteModeListsMembersAsGivenWithTheSwitch) {
    ZVPickerModel m(8);
    m.setHandedMembers({member("11", "Eve"), member("12", "Frank"), member("13", "Grace")});
    // "13" is Grace, who therefore starts chosen. "99" is not among the members and adds no row.
    m.setBanList({"13", "99"});
    m.showMembersUnsectioned();
    // The single section has a space as its title, so the section still has a title to go with it
    // and the members keep the given order.
    EXPECT_EQ(shown(m), " [Eve,Frank,Grace]");
    EXPECT_EQ(names(m.chooseDataAr()), "Grace");
    m.muteAll(true);
    EXPECT_EQ(names(m.chooseDataAr()), "Eve,Frank,Grace");
    // Unticking one member leaves the switch on. The body therefore still starts with "0", the
    // entry that goes with the switch, followed by the ids still chosen, 11 and 13.
    m.toggle(rowNamed(m, "Frank"));
    EXPECT_EQ(m.requestBody("2000000002"),
              (JsonValue{{"group_id", "2000000002"}, {"ban_list", {"0", "11", "13"}}}));
    // Switching off clears the whole choice, including Grace, who was on the ban list before the
    // switch was touched.
    m.muteAll(false);
    EXPECT_TRUE(m.chooseDataAr().empty());
    EXPECT_FALSE(ZVPickerModel::isChosen(rowNamed(m, "Grace")));
    EXPECT_EQ(m.confirm(), ZVPickerModel::Confirm::Nothing);
}

TEST_F(PickerModelTest, CounterAndConfirmFollowTheLimit) {
    ZVPickerModel m(0);
    m.setFriends(friends());
    pass(m);
    EXPECT_EQ(m.confirm(), ZVPickerModel::Confirm::Nothing);
    // Three of three is still within the limit, since only a count above it is over.
    for (const char* n : {"张三", "阿四", "Zed"}) m.toggle(rowNamed(m, n));
    EXPECT_EQ(m.counterText(), "已经选择 （3/3)");
    EXPECT_FALSE(m.overLimit());
    EXPECT_EQ(m.confirm(), ZVPickerModel::Confirm::AskBatchDelete);
    EXPECT_EQ(m.requestBody(""), (JsonValue{{"user_ids", {"1", "2", "3"}}}));
    // A tap past the limit is accepted and counted as 4/3. The refusal comes from confirm, so the
    // screen has to ask it before sending.
    m.toggle(rowNamed(m, "amy"));
    EXPECT_EQ(m.counterText(), "已经选择 （4/3)");
    EXPECT_TRUE(m.overLimit());
    EXPECT_EQ(m.confirm(), ZVPickerModel::Confirm::OverLimit);
    EXPECT_EQ(m.limitText(), "3");

    struct Case {
        int64_t mode;
        ZVPickerModel::Confirm want;
    };
    // The same single choice leads to different outcomes by mode: the picked rows go back to the
    // opener, or the model's request is sent. Mode 7 gives Nothing even with a row chosen.
    const Case cases[] = {
        {1, ZVPickerModel::Confirm::HandOver}, {2, ZVPickerModel::Confirm::HandOver},
        {4, ZVPickerModel::Confirm::Send},     {6, ZVPickerModel::Confirm::Send},
        {9, ZVPickerModel::Confirm::HandOver}, {7, ZVPickerModel::Confirm::Nothing}};
    for (const Case& c : cases) {
        ZVPickerModel one(c.mode);
        one.setFriends(friends());
        pass(one);
        one.toggle(one.baseDataAr()[0]);
        EXPECT_EQ(one.confirm(), c.want) << c.mode;
    }
    // Mode 3 hands over an empty choice too.
    ZVPickerModel admins(3);
    admins.setHandedMembers({member("11", "Eve")});
    // No pass has run and nobody is chosen, yet the answer is not Nothing as in modes 0 and 8. An
    // empty choice is a valid result here, as it lets the opener remove the last admin.
    EXPECT_EQ(admins.confirm(), ZVPickerModel::Confirm::HandOver);
}

TEST_F(PickerModelTest, NewGroupNameAndRefusedNames) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* want;
    };
    // Each name is put in front with a comma behind it. Ten letters and a comma are 11 units, so
    // the third name is added at 22 and brings the text to 33, where a fourth is refused. Twelve
    // Chinese characters and a comma are 13 units but 37 bytes in UTF-8, so counting bytes would
    // already keep Zed out.
    const Case cases[] = {
        {"one friend", {"张三"}, "张三,"},
        {"newest first", {"张三", "amy", "Zed"}, "Zed,amy,张三,"},
        {"three of ten grow to 33",
         {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC"},
         "CCCCCCCCCC,BBBBBBBBBB,AAAAAAAAAA,"},
        {"a fourth is not added",
         {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDD"},
         "CCCCCCCCCC,BBBBBBBBBB,AAAAAAAAAA,"},
        {"units, not bytes: 12 Chinese then one more",
         {"一二三四五六七八九十一二", "Zed", "x"},
         "x,Zed,一二三四五六七八九十一二,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVPickerModel m(6);
        std::vector<Ref<ZVFriendListModel>> list;
        // The alias is the same for each record, so one that slipped into the group name would
        // show at once.
        for (size_t i = 0; i < c.names.size(); ++i)
            list.push_back(person(std::to_string(i + 1), c.names[i], "别名"));
        m.setFriends(list);
        pass(m);
        // Taps follow the list order, so the last name of a case is the newest and leads the
        // result.
        for (const auto& f : list) m.toggle(f);
        EXPECT_EQ(m.defaultGroupName(), c.want) << "user names, never the alias";
        EXPECT_EQ(m.requestBody("")["group_info"], "");
    }
    ZVPickerModel m(4);
    m.setFriends(friends());
    pass(m);
    for (const char* n : {"张三", "阿四", "amy"}) m.toggle(rowNamed(m, n));
    // The ids are looked up among the picked people and each name goes in front of the earlier
    // ones, so 1, 4 reads amy, 张三. The unknown id 99 adds nothing.
    EXPECT_EQ(m.refusedNames({"1", "4", "99"}), "amy,张三,");
    EXPECT_EQ(m.refusedNames({}), "");
    EXPECT_EQ(m.requestBody("2000000002"),
              (JsonValue{{"group_id", "2000000002"}, {"group_members", {"1", "2", "4"}}}));
}

}  // namespace
