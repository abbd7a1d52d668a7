// The tag records: the state filter, the add and remove lists each write
// sends, the member text, and the calls against the local service host with
// what they leave in the cache.
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "modules/contacts/Model/ZVTagRequests.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// The state is optional so that a tag without one can be told from a tag with "0". The members are
// raw JSON because the tests also pass null, a string and mixed arrays.
Ref<ZVTagListItemModel> tag(const std::string& id, std::optional<std::string> state,
                            JsonValue members = JsonValue::array()) {
    auto t = alloc<ZVTagListItemModel>();
    t->tag_id = id;
    t->tag_name = "n" + id;
    t->state = std::move(state);
    t->tag_members = std::move(members);
    return t;
}

// Each id is followed by a space, so "T3 T2 " means two tags in that order. A tag without an id
// would show as "?".
std::string ids(const std::vector<Ref<ZVTagListItemModel>>& list) {
    std::string out;
    for (const auto& t : list) out += t->tag_id.value_or("?") + " ";
    return out;
}

TEST(TagRecords, StateFilterKeepsTagsInForceInOrder) {
    struct Case {
        const char* what;
        std::vector<Ref<ZVTagListItemModel>> in;
        const char* want;
    };
    // The state must equal "1" exactly: "1 " with a trailing space is dropped, and so is a missing
    // state. T3 before T2 shows that the list is filtered and not sorted.
    const Case cases[] = {
        {"only \"1\" stays, order kept, a tag without members too",
         {tag("T3", "1", JsonValue::array({"10000002"})), tag("T1", "0"), tag("T2", "1", nullptr),
          tag("T4", std::nullopt), tag("T5", "1 ")},
         "T3 T2 "},
        {"all dropped is an empty list", {tag("T1", "2"), tag("T2", std::nullopt)}, ""},
        {"nothing in", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(ZVTagListDataModel::stateFilter(c.in)), c.want);
    }
    // Entries that are not strings are skipped one by one, so the number and the null drop out and
    // the order of the rest stays.
    EXPECT_EQ(tag("T1", "1", JsonValue::array({"a", 7, "b", nullptr}))->memberIds(),
              (std::vector<std::string>{"a", "b"}));
    // A value that is not an array gives no ids. The text "a,b" is not split at the comma.
    EXPECT_TRUE(tag("T1", "1", JsonValue("a,b"))->memberIds().empty());
}

TEST(TagRecords, WritesSendWhatChanged) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        V before, now, add, sub;
    };
    // add is what now has and before has not, in the order of now; sub is the reverse, in the
    // order of before. For A, B to C, A that gives add C and sub B, and A, present in both, is
    // sent in neither list.
    const Case cases[] = {
        {"[A, B] edited to rows [C, A]", {"A", "B"}, {"C", "A"}, {"C"}, {"B"}},
        {"the name only", {"A", "B"}, {"A", "B"}, {}, {}},
        {"add in row order, remove in opening order",
         {"A", "B", "C"},
         {"E", "B", "D"},
         {"E", "D"},
         {"A", "C"}},
        {"from nothing", {}, {"B", "A"}, {"B", "A"}, {}},
        {"to nothing", {"B", "A"}, {}, {}, {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same before and now go through both builders, because a tag's members and a friend's
        // tags are compared in the same way and differ just in the key names.
        EXPECT_EQ(zvtags::updateParams("家人", "T1", c.before, c.now),
                  (JsonValue{{"tag_name", "家人"},
                             {"add_target_ids", c.add},
                             {"tag_id", "T1"},
                             {"sub_target_ids", c.sub}}));
        EXPECT_EQ(zvtags::friendParams("10000005", c.before, c.now),
                  (JsonValue{{"new_tag_name", ""},
                             {"add_tag_ids", c.add},
                             {"target_id", "10000005"},
                             {"sub_tag_ids", c.sub}}));
    }
    // The spaces around the name are sent as typed, and an empty member list goes out as an empty
    // array and not as a missing key.
    EXPECT_EQ(zvtags::createParams(" 骑行 ", {}),
              (JsonValue{{"tag_name", " 骑行 "}, {"target_ids", JsonValue::array()}}));
    EXPECT_EQ(zvtags::deleteParams("T2"), (JsonValue{{"tag_id", "T2"}}));
}

TEST(TagRecords, MemberTextJoinsDisplayNamesOfCachedFriends) {
    auto person = [](const std::string& id, const std::string& name, const std::string& alias) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = id;
        f->user_name = name;
        if (!alias.empty()) f->user_alias = alias;
        return f;
    };
    // Id 3 is given twice, so the lookup has to keep several names for one id.
    const ZVTagMemberNames names({person("1", "Eve", "小E"), person("2", "Frank", ""),
                                  person("3", "Grace", ""), person("3", "Grace2", "")});
    struct Case {
        std::vector<std::string> ids;
        const char* want;
    };
    // The text follows the order of the ids asked for and not that of the friends. Unknown ids
    // leave no gap or stray comma: 9, 2, 8 gives just "Frank". An id held by two records gives
    // both names.
    const Case cases[] = {
        {{"1", "2"}, "小E,Frank"},
        {{"2", "1"}, "Frank,小E"},
        {{"9", "2", "8"}, "Frank"},
        {{"9"}, ""},
        {{}, ""},
        {{"3"}, "Grace,Grace2"},
    };
    for (const Case& c : cases) EXPECT_EQ(names.memberText(c.ids), c.want);
    EXPECT_EQ(ZVTagMemberNames({person("1", ",", "")}).memberText({"1"}), ",")
        << "a lone \",\" is one character and stays";
    EXPECT_EQ(ZVTagMemberNames({}).memberText({"1"}), "");
}

// Alice lists Bob and Carol; she has the tags "同学" [Bob] and "空的".
devhost::Json tagSeed() {
    // The tag ids T1 and T2 are taken here, which is why the tag created in WritesReachTheHost is
    // expected to be T3.
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice"},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol"}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}, {"a": "10000001", "b": "10000003"}],
    "tags": [{"owner": "10000001", "tag_id": "T1", "tag_name": "同学", "members": ["10000002"]},
             {"owner": "10000001", "tag_id": "T2", "tag_name": "空的", "members": []}]
  })");
}

class TagCallsTest : public HttpE2ETest {
  protected:
    void SetUp() override {
        // The base SetUp comes first because server_ is used right after it. The seed has to be
        // loaded before the sign-in, since the account signed in with is part of it.
        HttpE2ETest::SetUp();
        server_->withState([](devhost::State& st) { ASSERT_FALSE(st.load(tagSeed())); });
        auto login = signIn("M000000001", kPassword);
        ASSERT_TRUE(login && !login->error());
    }
    // Runs nolyGetData until its request was answered and handled.
    void refresh() {
        // The request log keeps growing through a test, so the wait compares with the count from
        // before the call. Waiting for a non-empty log would end at once from the second refresh
        // on.
        const size_t before = requestLog("/api/srvc/v1/tagListGet").size();
        ZVTagListDataModel::nolyGetData();
        ASSERT_TRUE(platform::testing::waitFor(
            [&] { return requestLog("/api/srvc/v1/tagListGet").size() > before; }));
        // The log tells that the host has seen the request. The reply still has to be handled on
        // this side before the cache can be read.
        platform::testing::runUntilIdle();
    }
    // Gives "nil" when nothing is cached and an empty string when a list without tags is cached.
    // The tests need the two kept apart.
    static std::string cached() {
        auto c = ZVTagListDataModel::getData();
        if (!c) return "nil";
        std::string out;
        for (const auto& t : c->dataAr)
            out += t->tag_name.value_or("?") + t->tag_members.dump() + " ";
        return out;
    }
    template <class Request>
    Ref<ZVDeteleTagBaseModel> write(const JsonValue& params) {
        // Null stands for no usable reply: none in time, an error, or a value of another type. A
        // refusal by the host is still a reply, so it comes back as a model whose s is "-1".
        auto outcome = std::make_shared<Outcome>();
        // The request is a temporary that is let go once post returns, so nothing in this helper
        // holds it while await runs.
        alloc<Request>()->post(params, outcome->completion());
        auto r = await(*outcome);
        return r && !r->error() ? vsa_cast<ZVDeteleTagBaseModel>(r->value()) : nullptr;
    }
};

TEST_F(TagCallsTest, RefreshSavesTheTagsInForceAndNothingElse) {
    // Signing in alone does not fill the tag cache.
    EXPECT_EQ(cached(), "nil");
    refresh();
    EXPECT_EQ(cached(), R"(同学["10000002"] 空的[] )");

    // A refusal, a reply that does not map and a dropped connection leave
    // the cache as it was.
    fault("POST", "/api/srvc/v1/tagListGet", {{"reply", {{"s", "-1"}, {"m", "忙"}}}});
    refresh();
    fault("POST", "/api/srvc/v1/tagListGet",
          {{"reply", {{"s", "1"}, {"m", ""}, {"d", "not a list"}}}});
    refresh();
    // The host logs the request before it drops the connection, so refresh still sees the log grow
    // and does not time out.
    fault("POST", "/api/srvc/v1/tagListGet", {{"drop", "before_reply"}});
    refresh();
    EXPECT_EQ(cached(), R"(同学["10000002"] 空的[] )");

    // Every tag out of force saves an empty list, not nothing.
    fault("POST", "/api/srvc/v1/tagListGet",
          {{"reply",
            {{"s", "1"},
             {"m", ""},
             {"d",
              devhost::Json::array({{{"tag_id", "T1"}, {"state", "0"}}, {{"tag_id", "T2"}}})}}}});
    refresh();
    // T1 has state "0" and T2 has none, so the filter drops both. The empty list replaces the two
    // old tags; skipping the save would leave them on screen.
    EXPECT_EQ(cached(), "");
    ASSERT_TRUE(ZVTagListDataModel::getData());

    // What logout clears.
    JTCache::sharedCache()->removeObjectsForLogout();
    EXPECT_EQ(cached(), "nil");
}

TEST_F(TagCallsTest, WritesReachTheHost) {
    auto created = write<ZVTagCreateReuqest>(zvtags::createParams("骑行", {"10000003"}));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->s, "1");
    const std::string id = created->tag_id.value_or("");
    // The host hands out the id, and the update below has to use it.
    EXPECT_EQ(id, "T3");

    // Carol was in the tag and Bob is to be in it, so the call adds 10000002 and removes 10000003.
    auto updated =
        write<ZVTagUpdateReuqest>(zvtags::updateParams("骑行队", id, {"10000003"}, {"10000002"}));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->s, "1");
    // The same kind of change from the friend's side: Carol had no tags and gets T1, so T1 then
    // holds Bob and Carol.
    auto friendTags = write<ZVUpuserTagReuqest>(zvtags::friendParams("10000003", {}, {"T1"}));
    ASSERT_TRUE(friendTags);
    EXPECT_EQ(friendTags->s, "1");
    // T9 does not exist. The refusal arrives as a reply with its reason in m, which is why the
    // result is not null.
    auto refused = write<ZVDeteleTagReuqest>(zvtags::deleteParams("T9"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->s, "-1");
    EXPECT_EQ(refused->m, "tagNotFound");
    ASSERT_TRUE(write<ZVDeteleTagReuqest>(zvtags::deleteParams("T2")));

    refresh();
    // The replies above say just that the host took the calls; this reads back what they did. 同学
    // has gained Carol, the new tag has its new name with Bob in place of Carol, and 空的 is gone.
    EXPECT_EQ(cached(), R"(同学["10000002","10000003"] 骑行队["10000002"] )");
}

}  // namespace
}  // namespace e2e
