// The request list's merge and per-user cache, the section keys of the
// A–Z list, and the list's sections and badges.
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/friends/Model/ZVFriendRecords.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "tests/modules/friends/FriendsFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace friendstest {
namespace {

// Checks the friend records and the contact list built from them, mostly by calling the models
// directly with small hand-made records. The merge of cached and fetched requests, the message
// texts and the section keys are plain functions tried with tables of cases. The cache test signs
// users in and out of turn to show that saved lists stay apart. The list tests load a view in a
// window and read back its sections and badges.
Ref<ZVNewFriendListItemModel> request(const std::string& id, const std::string& state,
                                      const std::string& time) {
    auto r = alloc<ZVNewFriendListItemModel>();
    r->user_id = id;
    r->invite_state = state;
    r->time = time;
    return r;
}

// Writes a request as id:state@time, so that one comparison covers the order, the state and which
// time survived. A missing field shows as empty text.
std::string describe(const std::vector<Ref<ZVNewFriendListItemModel>>& list) {
    std::string out;
    for (const auto& r : list)
        out += r->user_id.value_or("") + ":" + r->invite_state.value_or("") + "@" +
               r->time.value_or("") + " ";
    return out;
}

TEST(FriendRequestMerge, NewFirstChangedInPlaceDuplicatesOnce) {
    // A request already cached keeps its place and its time: b, cached as 1@20 and fetched as
    // 5@99, becomes 5@20. A new person fetched twice has no cached time to keep, so the later
    // record wins with its own time: c as 1@30 and then 6@50 becomes 6@50, at the place where c
    // first came.
    struct Case {
        const char* name;
        std::vector<Ref<ZVNewFriendListItemModel>> cached, fetched;
        const char* want;
    } cases[] = {
        {"first fetch is the reply",
         {},
         {request("a", "1", "10"), request("b", "2", "20")},
         "a:1@10 b:2@20 "},
        {"a changed request keeps its place and first time",
         {request("a", "1", "10"), request("b", "1", "20")},
         {request("b", "5", "99")},
         "a:1@10 b:5@20 "},
        {"new people first, in the server's order",
         {request("a", "1", "10")},
         {request("c", "1", "30"), request("d", "2", "40")},
         "c:1@30 d:2@40 a:1@10 "},
        {"one person fetched twice is one row, the later record at the first place",
         {request("a", "1", "10")},
         {request("c", "1", "30"), request("d", "2", "40"), request("c", "6", "50")},
         "c:6@50 d:2@40 a:1@10 "},
        {"twice on an empty cache too",
         {},
         {request("c", "1", "30"), request("c", "3", "31")},
         "c:3@31 "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ZVNewFriendListModel::modelArarryWith(c.cached, c.fetched)), c.want);
    }
}

// In the harness: the cache lives in the test's home.
class FriendRequestCacheTest : public FriendsTest {};

TEST_F(FriendRequestCacheTest, EachUserKeepsHisOwnCacheAndTime) {
    // Saving an account record is what changes the current user here. The request list reads its
    // key from that record, so no list has to be told about the switch.
    auto signIn = [](const char* id) {
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(id);
        own->saveData();
    };
    signIn("10000001");
    // Nothing has been saved for this user yet, so the time sent is empty.
    EXPECT_EQ(ZVNewFriendListModel::synchronisationBody(), JsonValue({{"time", ""}}));
    auto list = alloc<ZVNewFriendListModel>();
    list->s = "1";
    // This value comes back as the time of the next synchronisation, as the last body check shows.
    list->t = "111";
    list->dataAr = {request("a", "1", "10")};
    list->saveData();
    EXPECT_EQ(ZVNewFriendListModel::cacheKey(), "kNewFriendListDataKey10000001");
    // The second user has another id and so another key. He must start with an empty time, or he
    // would ask for changes since the first user's last fetch.
    signIn("10000002");
    EXPECT_EQ(ZVNewFriendListModel::synchronisationBody(), JsonValue({{"time", ""}}));
    signIn("10000001");
    EXPECT_EQ(ZVNewFriendListModel::synchronisationBody(), JsonValue({{"time", "111"}}));
    ASSERT_TRUE(ZVNewFriendListModel::getData());
    EXPECT_EQ(ZVNewFriendListModel::getData()->dataAr.size(), 1u);
}

// The field may hold any JSON. Something that is not an array gives no texts, and within an array
// the number and the null are passed over while "a" is kept.
TEST(FriendThreadEntry, OnlyTextsOfAnArrayCount) {
    struct Case {
        JsonValue msgs;
        std::vector<std::string> want;
    } cases[] = {
        {JsonValue::array({"a", "b"}), {"a", "b"}},
        {JsonValue("not an array"), {}},
        {JsonValue::array({"a", 5, nullptr}), {"a"}},
        {JsonValue(), {}},
    };
    for (auto& c : cases) {
        auto e = alloc<ZVMsgItemModel>();
        e->msgs = c.msgs;
        EXPECT_EQ(e->texts(), c.want) << c.msgs.dump();
    }
}

// Chinese names go by the first letter of their pinyin: 张 is zhāng and gives Z, 欧 is ōu and gives
// O, which needs the tone mark taken off. Digits, an emoji, a Greek letter and an empty name all
// go to "#".
TEST(ContactListKeys, FirstLetterWithoutToneMarkElseHash) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"Alice", "A"}, {"alice", "A"}, {"张伟", "Z"},  {"阿强", "A"}, {"欧阳娜娜", "O"},
        {"李雷", "L"},  {"9号", "#"},   {"🐼熊猫", "#"}, {"", "#"},     {"Ωmega", "#"},
    };
    for (const auto& c : cases) EXPECT_EQ(zvfriends::sectionKey(c.name), c.key) << c.name;
}

Ref<ZVFriendListModel> person(const std::string& name, const std::string& alias = "",
                              const std::string& status = "1") {
    auto p = alloc<ZVFriendListModel>();
    // The id depends on the library's hash function, so the expectations go by names and not by
    // ids.
    p->user_id = "1000" + std::to_string(std::hash<std::string>{}(name) % 10000);
    p->user_name = name;
    // Without an alias the field stays unset, which leaves the user name to decide the section.
    if (!alias.empty()) p->user_alias = alias;
    p->status = status;
    return p;
}

// The list is put into a view in a window at a fixed size, and every test loads its own people
// into it.
class ContactListTest : public FriendsTest {
  protected:
    void SetUp() override {
        FriendsTest::SetUp();
        startWindow();
        list = alloc<ZVRootListView>();
        list->initWithFrame(CGRectMake(0, 0, 375, 600), nullptr, 0, nullptr);
        home->view()->addSubview(list);
    }
    std::string sections() {
        std::string out;
        // at() throws if a key has no entry, so this also checks that the keys and the dictionary
        // agree. The user name is written and not the alias, so Bob can be recognised under L.
        for (const auto& key : list->keyArs()) {
            out += key + "[";
            for (const auto& r : list->dataDics().at(key))
                out +=
                    std::dynamic_pointer_cast<ZVFriendListModel>(r)->user_name.value_or("") + ",";
            out += "]";
        }
        return out;
    }
    Ref<ZVRootListView> list;
};

TEST_F(ContactListTest, SectionsKeepInputOrderHashLastAndOnlyCurrentFriends) {
    // 老鲍 reads lǎo, so Bob is filed under L, between Lucy and Lily as in the input. 9号 comes first
    // in the input but its section comes last, and the person with status "0" is left out.
    list->reloadViewDataWith({person("9号"), person("Lucy"), person("Bob", "老鲍"), person("Lily"),
                              person("Gone", "", "0"), person("阿强"), person("Adam")});
    EXPECT_EQ(sections(), "A[阿强,Adam,]L[Lucy,Bob,Lily,]#[9号,]") << "老鲍 is under L";
    auto index = list->sectionIndexTitlesForTableView(*list);
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, (std::vector<std::string>{"A", "L", "#"}));
    // Loading nobody but a former friend must also clear the sections left from the load before.
    list->reloadViewDataWith({person("Gone", "", "0")});
    EXPECT_TRUE(list->keyArs().empty());
}

TEST_F(ContactListTest, HeadBadgeWidthsAndText) {
    auto head = alloc<ZVRootListHeadView>();
    head->initWithTitleAr({"新的佐友", "标签"}, {"icon_adds_friends", "icon_baioq_friends"});
    // 40 points and two rows of 52 make 144.
    EXPECT_EQ(head->frame().size.height, 40 + 52 * 2);
    // The badge widens with its text, from 20 for one digit to 27 for two and 35 for "99+", which
    // stands for 100. One head view takes all the counts in turn, so the badge must also come back
    // after being hidden at 0.
    struct Case {
        int64_t count;
        const char* text;  // nullptr: hidden
        CGFloat width;
    } cases[] = {{0, nullptr, 0}, {7, "7", 20}, {42, "42", 27}, {100, "99+", 35}};
    for (const auto& c : cases) {
        head->numberItme(0, c.count);
        const auto& badge = head->cellAr()[0]->numberLabel();
        if (!c.text) {
            EXPECT_EQ(badge->alpha(), 0) << c.count;
            continue;
        }
        EXPECT_EQ(badge->alpha(), 1) << c.count;
        EXPECT_EQ(badge->text(), c.text);
        EXPECT_EQ(badge->frame().size.width, c.width);
    }
    head->numberItme(5, 3);  // no such row: nothing happens
}

}  // namespace
}  // namespace friendstest
