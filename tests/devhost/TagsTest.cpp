// The tag calls: who can be a member, the two limits, names, unknown ids,
// the friend's own tags, friends deleted from the list, and the tags of a
// seed through a dump and back.
#include "devhost/ChatFixture.h"

namespace devhost::testing {
namespace {

// Every test starts from one small seed with six signed-in users, changes tags through the calls
// and reads them back with tags() or members(). Tests count on the seeded ids: with T1 and T2
// taken, the next tag created is T3.
class TagsTest : public ChatTest {
  protected:
    // The chat seed with a tag limit of 3 tags of 3 members, and two tags of
    // Alice's: "同学" [Bob] and "空的" [].
    static Json seed() {
        // Changes its own copy of the chat seed. The limits are written as strings. Two tags under
        // a tag_max of 3 leave room for exactly one more, so adding a tag here would break the
        // tests that create one.
        Json s = chatSeed();
        s["settings"]["limits"]["tag_max"] = "3";
        s["settings"]["limits"]["tag_member_max"] = "3";
        s["tags"] = Json::parse(R"([
          {"owner": "10000001", "tag_id": "T1", "tag_name": "同学", "members": ["10000002"]},
          {"owner": "10000001", "tag_id": "T2", "tag_name": "空的", "members": []}])");
        return s;
    }
    // Runs before each test, and a test may call it again to get back to the seed. Sessions are
    // made after the start, and tokens_ is overwritten so that no token from an earlier start
    // stays in use.
    void SetUp() override {
        startWith(seed());
        for (const char* id : {kAlice, kBob, kCarol, kDave, kErin, kFrank})
            tokens_[id] = sessionFor(id);
    }
    // name → members of the viewer's list, in its order.
    std::vector<std::pair<std::string, Json>> tags(const std::string& viewer) {
        Json r = call(viewer, "/api/srvc/v1/tagListGet", Json{{"time", ""}});
        EXPECT_EQ(r["s"], "1") << r.dump();
        // Pairs in a vector keep the order of the reply, which a map would lose and the tests
        // check.
        std::vector<std::pair<std::string, Json>> out;
        for (const Json& t : r["d"]) {
            EXPECT_EQ(t["state"], "1");
            EXPECT_TRUE(t["tag_id"].is_string());
            out.emplace_back(t.value("tag_name", ""), t["tag_members"]);
        }
        return out;
    }
    // A missing tag gives JSON null, which is not equal to [], so comparing with [] also proves
    // that an empty tag still exists. The list is fetched anew on each call.
    Json members(const std::string& viewer, const std::string& name) {
        for (auto& [n, m] : tags(viewer))
            if (n == name) return m;
        return nullptr;
    }
    // Folds a reply into one string for the tables: "ok" for s "1", otherwise the message, such as
    // "tagNotFound", or "?" if there is none.
    static std::string outcome(const Json& r) { return r["s"] == "1" ? "ok" : r.value("m", "?"); }
};

// Ids that are not friends are dropped without an error and the given order is kept: 3, 6, 4, 3, 5
// leaves 3 and 5, since Frank and Dave are not on Alice's list and Carol is named twice. Erin
// stays although she is blocked.
TEST_F(TagsTest, CreateAndUpdateFollowTheRules) {
    struct Case {
        const char* what;
        const char* path;
        const char* body;
        const char* outcome;
        const char* tag;      // the tag to look at afterwards ("" for none)
        const char* members;  // its members then, as JSON
    };
    // Alice lists Bob, Carol and Erin (whom she blocks); Frank lists her but
    // she does not list him; Dave is nobody to her.
    const Case cases[] = {
        {"non-friends and repeats are dropped", "/api/srvc/v1/tagCreate",
         R"({"tag_name": "同事", "target_ids": ["10000003", "10000006", "10000004", "10000003", "10000005"]})",
         "ok", "同事", R"(["10000003", "10000005"])"},
        {"an empty member list is a tag all the same", "/api/srvc/v1/tagCreate",
         R"({"tag_name": "新的", "target_ids": []})", "ok", "新的", "[]"},
        {"names are unique per owner", "/api/srvc/v1/tagCreate",
         R"({"tag_name": "同学", "target_ids": []})", "标签名已存在", "同学", R"(["10000002"])"},
        {"a name is needed", "/api/srvc/v1/tagCreate", R"({"tag_name": "", "target_ids": []})",
         "标签名不能为空", "", ""},
        {"members past the limit", "/api/srvc/v1/tagCreate",
         R"({"tag_name": "多", "target_ids": ["10000002", "10000003", "10000005", "10000004"]})",
         "ok", "多", R"(["10000002", "10000003", "10000005"])"},
        {"ids that are not a list", "/api/srvc/v1/tagCreate",
         R"({"tag_name": "坏", "target_ids": "10000002"})", "badRequest", "", ""},
        {"add in order, remove, rename", "/api/srvc/v1/tagUpdate",
         R"({"tag_id": "T1", "tag_name": "老同学", "add_target_ids": ["10000005", "10000006", "10000003"], "sub_target_ids": ["10000002"]})",
         "ok", "老同学", R"(["10000005", "10000003"])"},
        {"a rename only, both lists empty", "/api/srvc/v1/tagUpdate",
         R"({"tag_id": "T2", "tag_name": "还是空的", "add_target_ids": [], "sub_target_ids": []})",
         "ok", "还是空的", "[]"},
        {"over the member limit changes nothing", "/api/srvc/v1/tagUpdate",
         R"({"tag_id": "T1", "tag_name": "同学", "add_target_ids": ["10000003", "10000005", "10000002"], "sub_target_ids": []})",
         "ok", "同学", R"(["10000002", "10000003", "10000005"])"},
        {"an unknown tag", "/api/srvc/v1/tagUpdate",
         R"({"tag_id": "T99", "tag_name": "x", "add_target_ids": [], "sub_target_ids": []})",
         "tagNotFound", "", ""},
        {"another's name clash on rename", "/api/srvc/v1/tagUpdate",
         R"({"tag_id": "T2", "tag_name": "同学", "add_target_ids": [], "sub_target_ids": []})",
         "标签名已存在", "空的", "[]"},
    };
    // Two cases end exactly at the limit of three members. Creating with 2, 3, 5, 4 loses Dave and
    // leaves three; updating T1, which already holds Bob, with 3, 5, 2 also makes three because
    // Bob is not counted twice.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case needs the bare seed. Without this the first create would fill the third place
        // and the second would be refused by tag_max.
        SetUp();
        EXPECT_EQ(outcome(call(kAlice, k.path, Json::parse(k.body))), k.outcome);
        // An empty tag name means there is nothing to look at; its members text is empty too, and
        // Json::parse would throw on it.
        if (*k.tag) {
            EXPECT_EQ(members(kAlice, k.tag), Json::parse(k.members));
        }
    }

    // A full tag refuses one more and keeps what it had.
    SetUp();
    call(
        kAlice, "/api/srvc/v1/tagUpdate",
        Json::parse(
            R"({"tag_id": "T1", "tag_name": "同学", "add_target_ids": ["10000003", "10000005"], "sub_target_ids": []})"));
    // With T1 and T2 from the seed this is the third tag, which tag_max still allows, so the next
    // create is the one refused.
    Json more = call(kAlice, "/api/srvc/v1/tagCreate",
                     Json{{"tag_name", "第三"}, {"target_ids", Json::array()}});
    EXPECT_EQ(outcome(more), "ok");
    EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/tagCreate",
                           Json{{"tag_name", "第四"}, {"target_ids", Json::array()}})),
              "标签数量已达上限");
    // The new tag's id is fresh and listed last; creation order is kept.
    const std::string id = more["d"].value("tag_id", "");
    EXPECT_NE(id, "T1");
    EXPECT_NE(id, "T2");
    auto list = tags(kAlice);
    // Stops before the indexing below if a tag is missing, since list[2] would then be out of
    // range.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "同学");
    EXPECT_EQ(list[2].first, "第三");
    // Tags are the owner's own: Bob sees none and cannot touch Alice's.
    EXPECT_TRUE(tags(kBob).empty());
    // Bob gets the same answer as for an id that does not exist, so the reply does not reveal that
    // the tag is Alice's.
    EXPECT_EQ(outcome(call(kBob, "/api/srvc/v1/tagDelete", Json{{"tag_id", "T1"}})), "tagNotFound");
}

TEST_F(TagsTest, DeletedTagsAndDeletedFriendsAreGone) {
    EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/tagDelete", Json{{"tag_id", "T2"}})), "ok");
    EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/tagDelete", Json{{"tag_id", "T2"}})),
              "tagNotFound");
    // Only the seeded T1 is left, which the rest of the test works on.
    ASSERT_EQ(tags(kAlice).size(), 1u);

    // Fills T1 with Bob, Carol and Erin, so that both ways of deleting friends have someone to
    // take out.
    call(
        kAlice, "/api/srvc/v1/tagUpdate",
        Json::parse(
            R"({"tag_id": "T1", "tag_name": "同学", "add_target_ids": ["10000003", "10000005"], "sub_target_ids": []})"));
    // No tag call is made here: deleting the friends must itself take them out of the tag, leaving
    // Carol.
    EXPECT_EQ(
        outcome(call(kAlice, "/api/srvc/v1/friendDelByList", Json{{"user_ids", {kBob, kErin}}})),
        "ok");
    EXPECT_EQ(members(kAlice, "同学"), Json::array({kCarol}));
    // The last member goes, but the tag stays: [] is expected, not the null of a missing tag.
    call(kAlice, "/api/srvc/v1/friendDel", Json{{"user_id", kCarol}});
    EXPECT_EQ(members(kAlice, "同学"), Json::array());
}

// friendTagUpdate works from the friend's side: one call names a friend, the tags to join and to
// leave, and optionally a new tag to create.
TEST_F(TagsTest, AFriendsOwnTags) {
    // This tag gets the id T3, which the calls below use, and is the third of three allowed.
    call(kAlice, "/api/srvc/v1/tagCreate", Json{{"tag_name", "B"}, {"target_ids", {kCarol}}});
    // Carol joins "同学", leaves "B".
    Json r = call(kAlice, "/api/srvc/v1/friendTagUpdate",
                  Json{{"new_tag_name", ""},
                       {"add_tag_ids", {"T1"}},
                       {"target_id", kCarol},
                       {"sub_tag_ids", {"T3"}}});
    EXPECT_EQ(outcome(r), "ok");
    EXPECT_EQ(members(kAlice, "同学"), Json::array({kBob, kCarol}));
    EXPECT_EQ(members(kAlice, "B"), Json::array());

    // In the last two cases T2 is a valid tag to join and only T9 is unknown. T2 must stay empty
    // all the same, so every id has to be checked before anything is changed.
    struct Case {
        const char* what;
        Json body;
        const char* outcome;
    };
    const Case refused[] = {
        {"not a friend",
         Json{{"new_tag_name", ""},
              {"add_tag_ids", {"T1"}},
              {"target_id", kFrank},
              {"sub_tag_ids", Json::array()}},
         "noFriend"},
        {"an unknown tag among known ones",
         Json{{"new_tag_name", ""},
              {"add_tag_ids", {"T2", "T9"}},
              {"target_id", kErin},
              {"sub_tag_ids", Json::array()}},
         "tagNotFound"},
        {"an unknown tag to leave",
         Json{{"new_tag_name", ""},
              {"add_tag_ids", {"T2"}},
              {"target_id", kErin},
              {"sub_tag_ids", {"T9"}}},
         "tagNotFound"},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/friendTagUpdate", k.body)), k.outcome);
        EXPECT_EQ(members(kAlice, "空的"), Json::array()) << "a refusal changes nothing";
    }

    // A new name makes a tag holding the friend.
    EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/friendTagUpdate",
                           Json{{"new_tag_name", "新"},
                                {"add_tag_ids", Json::array()},
                                {"target_id", kErin},
                                {"sub_tag_ids", Json::array()}})),
              "标签数量已达上限");
    // Makes room under tag_max, so the new name refused just above is now accepted. The call that
    // follows also joins T2, and Erin must end up in both tags.
    call(kAlice, "/api/srvc/v1/tagDelete", Json{{"tag_id", "T3"}});
    EXPECT_EQ(outcome(call(kAlice, "/api/srvc/v1/friendTagUpdate",
                           Json{{"new_tag_name", "新"},
                                {"add_tag_ids", {"T2"}},
                                {"target_id", kErin},
                                {"sub_tag_ids", Json::array()}})),
              "ok");
    EXPECT_EQ(members(kAlice, "新"), Json::array({kErin}));
    EXPECT_EQ(members(kAlice, "空的"), Json::array({kErin}));
}

TEST_F(TagsTest, SeedTagsDumpAndLoadBack) {
    call(kAlice, "/api/srvc/v1/tagCreate", Json{{"tag_name", "运行中"}, {"target_ids", {kCarol}}});
    // The dump's seed member has the form that a reset accepts, so it can be fed straight back.
    Json first = json(client().send("GET", "/__dev/dump"))["seed"];
    ASSERT_EQ(first["tags"].size(), 3u);
    // The extra parentheses around Json{...} are needed: the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(
        first["tags"][2],
        (Json{{"owner", kAlice}, {"tag_id", "T3"}, {"tag_name", "运行中"}, {"members", {kCarol}}}));
    // Loads the dump into the running host. Dumping again and comparing shows that nothing in the
    // seed is lost or altered on the way.
    Json reset = json(control("/__dev/reset", Json{{"seed", first}}));
    ASSERT_EQ(reset["ok"], true) << reset.dump();
    Json second = json(client().send("GET", "/__dev/dump"))["seed"];
    // The clock is left out of the comparison, as it need not be the same in both dumps.
    first.erase("clock");
    second.erase("clock");
    EXPECT_EQ(second, first);
    // The reset ended the test's sessions; ids go on after the highest one.
    tokens_[kAlice] = sessionFor(kAlice);
    call(kAlice, "/api/srvc/v1/tagDelete", Json{{"tag_id", "T2"}});  // below tag_max again
    Json made = call(kAlice, "/api/srvc/v1/tagCreate",
                     Json{{"tag_name", "重载后"}, {"target_ids", Json::array()}});
    // T3 was the highest id in the reloaded seed, so the next is T4; the number of the deleted T2
    // is not handed out again.
    EXPECT_EQ(made["d"].value("tag_id", ""), "T4");

    struct Bad {
        const char* tags;
        const char* where;
    };
    // Each error must start with the path of the offending entry. When two entries clash over an
    // id or a name, the later one is blamed, hence index 1. An id such as "7" is refused, while
    // "T1" is a valid form.
    const Bad bad[] = {
        {R"({"owner": "10000001"})", "seed.tags"},
        {R"([{"owner": "19999999", "tag_name": "x"}])", "seed.tags[0].owner"},
        {R"([{"owner": "10000001", "tag_name": ""}])", "seed.tags[0].tag_name"},
        {R"([{"owner": "10000001", "tag_name": "x", "members": "10000002"}])",
         "seed.tags[0].members"},
        {R"([{"owner": "10000001", "tag_name": "x", "members": ["19999999"]}])",
         "seed.tags[0].members"},
        {R"([{"owner": "10000001", "tag_name": "x", "tag_id": "7"}])", "seed.tags[0].tag_id"},
        {R"([{"owner": "10000001", "tag_name": "x", "tag_id": "T1"},
             {"owner": "10000001", "tag_name": "y", "tag_id": "T1"}])",
         "seed.tags[1].tag_id"},
        {R"([{"owner": "10000001", "tag_name": "x"}, {"owner": "10000001", "tag_name": "x"}])",
         "seed.tags[1].tag_name"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.tags);
        Json s = chatSeed();
        s["tags"] = Json::parse(b.tags);
        // A new State for each seed, so nothing from a refused load can affect the next.
        State st;
        auto error = st.load(s);
        // load() returns an error text on failure and nothing on success, so a true value here
        // means the seed was refused.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rfind(b.where, 0), 0u) << *error;
    }
    // Ids the seed leaves out follow the ones it gives.
    Json s = chatSeed();
    // The entry without an id comes first, yet it must get T8, so the given ids have to be known
    // before any are assigned: the highest is 7, the missing one becomes 8 and the counter moves
    // on to 9.
    s["tags"] = Json::parse(R"([{"owner": "10000001", "tag_name": "a"},
                                {"owner": "10000001", "tag_name": "b", "tag_id": "T7"}])");
    State st;
    ASSERT_FALSE(st.load(s));
    ASSERT_EQ(st.tags.size(), 2u);
    // The tags keep the order of the seed, whatever their ids.
    EXPECT_EQ(st.tags[0].tag_id, "T8");
    EXPECT_EQ(st.nextTagId, 9);
}

}  // namespace
}  // namespace devhost::testing
