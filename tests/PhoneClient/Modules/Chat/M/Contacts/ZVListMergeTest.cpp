/*
 * Checks the merge of a server reply into a cached list, without server or cache. One table of
 * cases runs against both the friend and the group model, which must follow the same rules: status
 * "1" replaces or appends, and other statuses remove, unless nothing was cached. The remaining
 * tests cover the display name that the merge sets, the position lookup and the blacklist filter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PhoneClient/Modules/Chat/M/Contacts/ContactTestKit.h"

namespace {

using contacttest::group;
using contacttest::ids;
using contacttest::person;

// One record of the reply, reduced to the two fields that decide what the merge does with it.
struct Change {
    std::string id;
    std::string status;
};

// Kept free of record types so that each test can build friends or groups from it. `expected`
// gives the ids in order, and `fromReply` tells a replaced record from a cached one that kept the
// same id.
struct MergeCase {
    const char* what;
    std::vector<std::string> cached;  // ids, all status "1"
    std::vector<Change> reply;
    std::vector<std::string> expected;
    // Ids whose entry in the result must be the reply's record.
    std::vector<std::string> fromReply;
};

const std::vector<MergeCase>& mergeCases() {
    // In the case of later records, D is appended and removed again, then E is appended and
    // replaced by its second record, which leaves A, E. An id may thus occur twice in a reply
    // without occurring twice in the result. In the first case the statuses "0" and "7" are kept,
    // because a reply taken whole is not filtered.
    static const std::vector<MergeCase> cases{
        {"nothing cached takes the reply whole, every status",
         {},
         {{"B", "1"}, {"X", "0"}, {"C", "7"}},
         {"B", "X", "C"},
         {"B", "X", "C"}},
        {"remove, replace in place, append",
         {"A", "B", "C"},
         {{"B", "0"}, {"C", "1"}, {"D", "1"}},
         {"A", "C", "D"},
         {"C", "D"}},
        {"replacing keeps the position", {"A", "B", "C"}, {{"B", "1"}}, {"A", "B", "C"}, {"B"}},
        {"an unknown id leaving is ignored", {"A", "B"}, {{"E", "0"}}, {"A", "B"}, {}},
        {"an unknown status removes like \"0\"",
         {"A", "B", "C"},
         {{"A", "2"}, {"C", ""}},
         {"B"},
         {}},
        {"later records see the result so far",
         {"A"},
         {{"D", "1"}, {"D", "0"}, {"E", "1"}, {"E", "1"}},
         {"A", "E"},
         {"E"}},
        {"an empty reply keeps the list", {"A", "B"}, {}, {"A", "B"}, {}},
        {"ids compare exactly", {"10", "1"}, {{"01", "0"}, {"1 ", "0"}}, {"10", "1"}, {}},
    };
    return cases;
}

TEST(ZVListMergeTest, FriendMergeTable) {
    for (const auto& c : mergeCases()) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<ZVFriendListModel>> cached, reply;
        // Cached records get the nickname "old" and no remark, reply records a remark made from
        // the id; this is how the checks below tell where an entry came from.
        for (const auto& id : c.cached) cached.push_back(person(id, "1", std::nullopt, "old"));
        for (const auto& ch : c.reply) reply.push_back(person(ch.id, ch.status, "alias-" + ch.id));
        auto merged = ZVFriendListArarryModel::modelArarryWith(cached, reply);
        EXPECT_EQ(ids(merged, &ZVFriendListModel::user_id), c.expected);
        for (const auto& r : merged) {
            const bool replyRecord =
                std::find(c.fromReply.begin(), c.fromReply.end(), *r->user_id) != c.fromReply.end();
            // The reply's records come named; cached ones are left as they were.
            EXPECT_EQ(r->name, replyRecord ? RXText("alias-" + *r->user_id) : std::nullopt)
                << *r->user_id;
            // "nick-" plus the id is what person() fills in for the reply's records, so a
            // replacement has to bring the whole record and not just a new name.
            EXPECT_EQ(r->user_name, replyRecord ? RXText("nick-" + *r->user_id) : RXText("old"))
                << *r->user_id;
        }
        // The cached list itself is not changed.
        EXPECT_EQ(ids(cached, &ZVFriendListModel::user_id), c.cached);
    }
}

TEST(ZVListMergeTest, GroupMergeTable) {
    for (const auto& c : mergeCases()) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<ZVGroupListModel>> cached, reply;
        for (const auto& id : c.cached) cached.push_back(group(id, "1", "old"));
        for (const auto& ch : c.reply) reply.push_back(group(ch.id, ch.status));
        auto merged = ZVGroupListArarryModel::modelArarryWith(cached, reply);
        EXPECT_EQ(ids(merged, &ZVGroupListModel::group_id), c.expected);
        for (const auto& r : merged) {
            const bool replyRecord = std::find(c.fromReply.begin(), c.fromReply.end(),
                                               *r->group_id) != c.fromReply.end();
            // A group has no remark, so its display name comes straight from group_name. Cached
            // groups were built without a name and must still have none.
            EXPECT_EQ(r->name, replyRecord ? RXText("group-" + *r->group_id) : std::nullopt);
            EXPECT_EQ(r->group_name, replyRecord ? RXText("group-" + *r->group_id) : RXText("old"));
        }
    }
}

TEST(ZVListMergeTest, DisplayNamesAndNickName) {
    struct Case {
        RXText alias;
        RXText nick;
        RXText name;       // set by the merge
        std::string nike;  // nikeName()
    };
    // With neither remark nor nickname the two results differ: the merge leaves the name absent,
    // while nikeName() returns an empty text.
    const Case cases[] = {
        {"Remark", "Nick", "Remark", "Remark"},
        {"", "Nick", "Nick", ""},  // an empty remark names by nickname, but nikeName keeps it
        {std::nullopt, "Nick", "Nick", "Nick"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto r = alloc<ZVFriendListModel>();
        r->user_id = "u1";
        r->status = "1";
        r->user_alias = c.alias;
        r->user_name = c.nick;
        // With an empty cached list the record is taken whole, which is the shortest way through
        // the naming step.
        auto merged = ZVFriendListArarryModel::modelArarryWith({}, {r});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0]->name, c.name) << c.alias.value_or("<absent>");
        EXPECT_EQ(r->nikeName(), c.nike) << c.alias.value_or("<absent>");
    }
    auto g = group("g1", "1", "");
    // An empty group name is copied as it is, so the display name is empty but present.
    EXPECT_EQ(ZVGroupListArarryModel::modelArarryWith({}, {g})[0]->name, "");
}

TEST(ZVListMergeTest, PositionLookupAndBlacklistFilter) {
    std::vector<Ref<ZVFriendListModel>> list{person("a", "1"), person("b", "0"), person("b", "1")};
    // Two records have the id "b"; the first position is returned, whatever the status.
    EXPECT_EQ(ZVFriendListArarryModel::ararryContainsWithArarry(list, "b"), 1);
    EXPECT_EQ(ZVFriendListArarryModel::ararryContainsWithArarry(list, "B"), 999999999);
    EXPECT_EQ(ZVFriendListArarryModel::ararryContainsWithArarry({}, "a"), 999999999);
    std::vector<Ref<ZVGroupListModel>> groups{group("g1", "1"), group("g2", "1")};
    EXPECT_EQ(ZVGroupListArarryModel::ararryContainsWithArarry(groups, "g2"), 1);
    // "g" begins both ids but equals neither.
    EXPECT_EQ(ZVGroupListArarryModel::ararryContainsWithArarry(groups, "g"), 999999999);

    list[0]->is_blacklist = "0";
    list[1]->is_blacklist = "1";
    // list[2] has no flag and stays
    EXPECT_EQ(ids(ZVFriendListArarryModel::onlyFriendListData(list), &ZVFriendListModel::zv_id),
              (std::vector<std::string>{"zva", "zvb"}));
    // Both "b" records have the number "zvb", so the list of numbers cannot show which one was
    // dropped; comparing the record itself can.
    EXPECT_EQ(ZVFriendListArarryModel::onlyFriendListData(list)[1], list[2]);
}

}  // namespace
