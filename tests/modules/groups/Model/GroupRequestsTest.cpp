// The group calls through the real HTTP layer against the local service
// host: each request class's path, the fields it carries and the record its
// reply maps into; replies that do not fit; and the group notices' merge and
// per-user cache.
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "modules/groups/Model/ZVGroupNotiRecords.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {
namespace {

// These ids are spelled out again as literals in the seed below. Change both together, or the
// calls name a user or a group the host was not given.
constexpr const char* kAlice = "10000001";
constexpr const char* kBob = "10000002";
constexpr const char* kCarol = "10000003";
constexpr const char* kGroup = "2000000001";

// Alice owns 2000000001 with Bob and Carol in it; Alice and Bob are friends.
devhost::Json groupSeed() {
    // Roles "1", "2" and "3" belong to Alice, Carol and Bob here. The friendship covers just Alice
    // and Bob, which decides who is left out when a group is created, and its alias for Bob is
    // separate from the member alias "C" that Carol has inside the group.
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice"},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "e2e-pass-2", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "password": "e2e-pass-3", "user_name": "Carol"}
    ],
    "friends": [{"a": "10000001", "b": "10000002", "a_alias": "老鲍"}],
    "groups": [{"group_id": "2000000001", "group_no": "600001", "group_name": "开发群",
                "group_annc": "公告", "group_info": "介绍",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"},
                            {"user_id": "10000003", "role": "2", "member_alias": "C"}]}]
  })");
}

// SetUp gives each test a freshly loaded host with Alice signed in over HTTP. send posts one
// request and waits for it, reply adds the cast to the expected record, and lastCall tells what
// reached the host, so it has to be read before another call is sent.
class GroupRequestsTest : public HttpE2ETest {
  public:
    void SetUp() override {
        HttpE2ETest::SetUp();
        // load answers something truthy when it refuses the seed, hence the negated check. It
        // comes before the sign-in because Alice's account is part of the seed.
        server_->withState([](devhost::State& st) { ASSERT_FALSE(st.load(groupSeed())); });
        auto login = signIn("M000000001", kPassword);
        ASSERT_TRUE(login && !login->error());
    }

    template <class Request>
    Ref<VSAResult> send(const JsonValue& params) {
        // The request completes asynchronously. await turns that into a plain return value, so the
        // tests can be written as a straight sequence of calls.
        auto outcome = std::make_shared<Outcome>();
        alloc<Request>()->post(params, outcome->completion());
        return await(*outcome);
    }
    // The mapped reply of a call, or nullptr when it failed or did not map.
    template <class Reply, class Request>
    Ref<Reply> reply(const JsonValue& params) {
        auto result = send<Request>(params);
        // A failed call and a reply of another type both end as nullptr here. Tests that must tell
        // them apart, or want the error's description, use send and do the cast themselves.
        if (!result || result->error()) return nullptr;
        return vsa_cast<Reply>(result->value());
    }
    // Path and field names of the last call the host saw.
    std::string lastCall() {
        auto log = requestLog();
        if (log.empty()) return "";
        // The result is the path, then each field name after a space, for example
        // "/api/srvc/v1/groupGet group_id". Names keep the order in which the body was built, so
        // reordering a body in a test changes the expected string. Field values are not part of
        // it.
        std::string out = log.back().target;
        for (const auto& f : log.back().body.value("fields", devhost::Json::array()))
            out += " " + f.get<std::string>();
        return out;
    }
};

// The steps share one host and build on each other: the settings changed early are read back
// later, the created group is invited to and then dismissed, and removing Bob sets up one of the
// refusals. Moving a step can change what later ones answer.
TEST_F(GroupRequestsTest, EachCallGoesToItsPathAndMapsItsReply) {
    // Reading the group.
    auto detail = reply<ZVGroupDetailDataModel, ZVGroupDetailDataReuqest>({{"group_id", kGroup}});
    ASSERT_TRUE(detail);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupGet group_id");
    EXPECT_EQ(detail->group_no, "600001");
    EXPECT_EQ(detail->group_name, "开发群");
    EXPECT_EQ(detail->group_annc, "公告");
    EXPECT_EQ(detail->group_info, "介绍");
    // The detail reply leaves the member list empty. Members come from the separate
    // groupMembersGet call below.
    EXPECT_TRUE(detail->groupUsers.empty());

    auto found = reply<ZVGroupDetailDataModel, ZVGroupDetailNoReuqest>({{"group_no", "600001"}});
    ASSERT_TRUE(found);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/findGroupByNumber group_no");
    EXPECT_EQ(found->group_id, kGroup);

    auto members =
        reply<ZVGroupItemDataModel, ZVGroupItemDataReuqest>({{"group_id", kGroup}, {"time", ""}});
    ASSERT_TRUE(members);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupMembersGet group_id time");
    ASSERT_EQ(members->group_members.size(), 3u);
    // The reply's order differs from the seed's: Carol with role "2" stands at index 1 and Bob
    // with role "3" at index 2, although the seed lists Bob first.
    EXPECT_EQ(members->group_members[1]->role, "2");
    EXPECT_EQ(members->group_members[1]->member_alias, "C");
    // user_alias is the name Alice gave her friend Bob, while member_alias above is the name a
    // member carries within the group.
    EXPECT_EQ(members->group_members[2]->user_alias, "老鲍");

    auto privacy =
        reply<ZVGetGroupPrivateModel, ZVGetGroupPrivateSettingReuqest>({{"group_id", kGroup}});
    ASSERT_TRUE(privacy);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupPrivateGet group_id");
    // The seed sets no flags for this group, so these three values are the host's defaults.
    EXPECT_EQ(privacy->is_manual_validate, "0");
    EXPECT_EQ(privacy->is_allow_share, "1");
    EXPECT_EQ(privacy->is_ban_all, "0");

    // Changing it: the privacy screen sends all six flags.
    privacy->is_allow_find = "0";
    // The body is built from the record just read, so the one altered flag travels with the other
    // five at their present values. is_ban_all was read too but is not among the fields sent.
    auto changed = reply<RXJSONResponse, ZVGroupUpSharReuqest>(privacy->updateBody());
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->s, "1");
    EXPECT_EQ(lastCall(),
              "/api/srvc/v1/groupPrivateUpdate group_id is_allow_add is_allow_card is_allow_find "
              "is_allow_invited is_allow_share is_manual_validate");
    // Reading the settings a second time shows that the host stored the change and did not merely
    // answer "1".
    EXPECT_EQ(
        (reply<ZVGetGroupPrivateModel, ZVGetGroupPrivateSettingReuqest>({{"group_id", kGroup}})
             ->is_allow_find),
        "0");

    // Every request class is its own template argument to send, so each row wraps its call in a
    // function to let one loop run them all. The rows change the host in the order listed.
    struct Plain {
        std::function<Ref<VSAResult>(GroupRequestsTest&)> send;
        const char* call;
    } plain[] = {
        {[](GroupRequestsTest& t) {
             // The list sent starts with "0", yet the read-back after the loop is expected to give
             // Bob's id alone.
             return t.send<ZVGroupBanListReuqest>(
                 {{"group_id", kGroup}, {"ban_list", JsonValue::array({"0", kBob})}});
         },
         "/api/srvc/v1/groupBanListSet group_id ban_list"},
        {[](GroupRequestsTest& t) {
             return t.send<ZVGroupANNCUpdateReuqest>({{"group_id", kGroup}, {"content", "新公告"}});
         },
         "/api/srvc/v1/groupANNCUpdate group_id content"},
        {[](GroupRequestsTest& t) {
             return t.send<ZVGroupInforUpdateReuqest>(
                 {{"group_id", kGroup}, {"group_info", "新介绍"}, {"group_name", "新名"}});
         },
         "/api/srvc/v1/groupUpdate group_id group_info group_name"},
        {[](GroupRequestsTest& t) {
             return t.send<ZVGroupNikNameUpdateReuqest>(
                 {{"group_id", kGroup}, {"member_alias", "领队"}});
         },
         "/api/srvc/v1/groupMemberAliasUpdate group_id member_alias"},
        {[](GroupRequestsTest& t) {
             return t.send<ZVAccountGroupUpdateReuqest>(
                 {{"group_id", kGroup}, {"is_mute", "1"}, {"is_top", "0"}});
         },
         "/api/srvc/v1/accountGroupUpdate group_id is_mute is_top"},
        {[](GroupRequestsTest& t) {
             // Carol already holds role "2" in the seed, so naming her here asks for the state the
             // group is in.
             return t.send<ZVGroupUpManageReuqest>(
                 {{"group_id", kGroup}, {"group_members", JsonValue::array({kCarol})}});
         },
         "/api/srvc/v1/groupAdminSetup group_id group_members"},
    };
    for (const Plain& p : plain) {
        SCOPED_TRACE(p.call);
        auto result = p.send(*this);
        ASSERT_TRUE(result && !result->error());
        auto envelope = vsa_cast<RXJSONResponse>(result->value());
        ASSERT_TRUE(envelope);
        // These calls have no record of their own: success is the bare envelope with "1" in s.
        // What they changed has to be read back separately, as the next steps do for the ban list,
        // the announcement and the name.
        EXPECT_EQ(envelope->s, "1");
        EXPECT_EQ(lastCall(), p.call);
    }
    auto muted = reply<ZVGetGroupBanListModel, ZVGetGroupBanListReuqest>({{"group_id", kGroup}});
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->mutedIds(), std::vector<std::string>{kBob});
    // The record read at the start still holds the old texts, so the group has to be fetched again
    // to see the new ones.
    detail = reply<ZVGroupDetailDataModel, ZVGroupDetailDataReuqest>({{"group_id", kGroup}});
    EXPECT_EQ(detail->group_annc, "新公告");
    EXPECT_EQ(detail->group_name, "新名");

    // Member details answer the non-friend detail record.
    auto bob = reply<ZVNewFriendDetaiModel, ZVGroupListDataTypeReuqest>(
        {{"group_id", kGroup}, {"target_id", kBob}});
    ASSERT_TRUE(bob);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupMemberUserGet group_id target_id");
    EXPECT_EQ(bob->user_name, "Bob");
    EXPECT_EQ(bob->user_alias, "老鲍");

    // Creating, inviting and removing report who was left out.
    auto created = reply<ZVCreateGroupModel, ZVCreateGroupReuqest>(
        {{"group_info", ""},
         {"group_members", JsonValue::array({kBob, kCarol})},
         {"group_name", "Carol,Bob,"}});
    ASSERT_TRUE(created);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupCreate group_info group_members group_name");
    ASSERT_TRUE(created->group_id);
    // Two people were asked for and just Carol, who is no friend of Alice in the seed, is
    // reported. Bob is therefore in the new group, which the invitation below relies on.
    EXPECT_EQ(created->notAllowIds(), std::vector<std::string>{kCarol});
    auto invited = reply<ZVGroupDetailAddDataModel, ZVGroupAddFriendReuqest>(
        {{"group_id", *created->group_id}, {"group_members", JsonValue::array({kBob})}});
    ASSERT_TRUE(invited);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupMembersAdd group_id group_members");
    EXPECT_EQ(invited->notAllowIds(), std::vector<std::string>{kBob}) << "already a member";
    // This acts on the seeded group, not on the new one. Bob is taken out, while Alice, who owns
    // the group and makes the call, is reported as not removed.
    auto removed = reply<ZVGroupDetailAddDataModel, ZVGroupDetailFriendReuqest>(
        {{"group_id", kGroup}, {"group_members", JsonValue::array({kBob, kAlice})}});
    ASSERT_TRUE(removed);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupMembersSub group_id group_members");
    EXPECT_EQ(removed->notAllowIds(), std::vector<std::string>{kAlice});

    // Refusals arrive as the envelope with the reason in "m".
    struct Refused {
        std::function<Ref<VSAResult>(GroupRequestsTest&)> send;
        const char* call;
        const char* m;
    } refused[] = {
        {[](GroupRequestsTest& t) {
             return t.send<ZVAddToGroupReuqest>({{"group_id", kGroup}});
         },
         "/api/srvc/v1/applyToGroup group_id", "alreadyMember"},
        {[](GroupRequestsTest& t) {
             // Bob was removed from this group a few steps up, which is why the handover is
             // refused with this reason. With Bob still a member the row would not hold.
             return t.send<ZVGroupTransfeReuqest>({{"group_id", kGroup}, {"user_id", kBob}});
         },
         "/api/srvc/v1/groupAbdicate group_id user_id", "targetNotMember"},
        {[](GroupRequestsTest& t) {
             return t.send<ZVUserInforDetailReuqest>(
                 {{"apply_id", kBob}, {"group_id", kGroup}, {"target_id", kBob}});
         },
         "/api/srvc/v1/groupApplyUserGet apply_id group_id target_id", "noApplication"},
        {[](GroupRequestsTest& t) {
             // Bob has no application here either, but answering one is refused with a different
             // text than reading one, so the two rows cannot share an expected reason.
             return t.send<ZVUpUserInforGroupDetailReuqest>(
                 {{"group_id", kGroup}, {"user_id", kBob}, {"is_accept", "1"}});
         },
         "/api/srvc/v1/applyingStateUpdate group_id user_id is_accept", "申请已处理"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.call);
        auto result = r.send(*this);
        ASSERT_TRUE(result);
        EXPECT_EQ(lastCall(), r.call);
        // A refusal is not a transport error: the result carries a value, and the refusal shows as
        // "-1" in s. If an error did come instead, its description is printed with the failed
        // check.
        auto envelope = result->error() ? nullptr : vsa_cast<RXJSONResponse>(result->value());
        ASSERT_TRUE(envelope) << result->description();
        EXPECT_EQ(envelope->s, "-1");
        EXPECT_EQ(envelope->m, r.m);
    }

    // Leaving as the owner dismisses; the notice list then says so.
    auto left = reply<RXJSONResponse, ZVGroupLeaveReuqest>({{"group_id", *created->group_id}});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->s, "1");
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupLeave group_id");
    auto notices = reply<ZVGroupNotiArarryModel, ZVGroupNotiReuqest>({{"time", ""}});
    ASSERT_TRUE(notices);
    EXPECT_EQ(lastCall(), "/api/srvc/v1/groupNotiGet time");
    ASSERT_FALSE(notices->dataAr.empty());
    // The dismissal was the latest event, and it is expected at the end of the fetched list.
    const auto& last = notices->dataAr.back();
    EXPECT_EQ(last->type, "group_disband");
    EXPECT_EQ(last->group_id, created->group_id);
    EXPECT_EQ(ZVGroupNotiModel::person(last->from, "user_name"), "Alice");
    // Once a list is saved, its t becomes the "time" of the next fetch, so a reply without one
    // would leave nothing to continue from.
    EXPECT_TRUE(notices->t && !notices->t->empty());
}

// Replies of the right envelope whose "d" has another shape: nothing maps
// into a record that could mislead a screen, and nothing crashes.
TEST_F(GroupRequestsTest, RepliesOfAnotherShapeDoNotMapIntoRecords) {
    // The envelope still says success, so the client gets as far as mapping and meets an array
    // where the group's object belongs.
    fault("POST", "/api/srvc/v1/groupGet",
          {{"reply", {{"s", "1"}, {"m", "success"}, {"d", devhost::Json::array({1, 2})}}}});
    auto detail = send<ZVGroupDetailDataReuqest>({{"group_id", kGroup}});
    ASSERT_TRUE(detail);
    // Three outcomes are accepted: an error, a value of another type, or a record whose group_id
    // is unset. A record that names a group would fail.
    auto mapped = detail->error() ? nullptr : vsa_cast<ZVGroupDetailDataModel>(detail->value());
    EXPECT_TRUE(!mapped || !mapped->group_id) << "an array has no group";

    fault("POST", "/api/srvc/v1/groupBanListGet",
          {{"reply", {{"s", "1"}, {"m", "success"}, {"d", {{"ids", "x"}}}}}});
    auto muted = send<ZVGetGroupBanListReuqest>({{"group_id", kGroup}});
    ASSERT_TRUE(muted);
    // As above, an error or an unmapped value passes as well. If a record does come out, it must
    // not turn the text "x" into a muted id.
    if (auto list = muted->error() ? nullptr : vsa_cast<ZVGetGroupBanListModel>(muted->value())) {
        EXPECT_TRUE(list->mutedIds().empty());
    }

    fault("POST", "/api/srvc/v1/groupMembersSub",
          {{"reply",
            {{"s", "1"},
             {"m", "success"},
             {"d", {{"not_allow", devhost::Json::array({kBob, 7})}}}}}});
    // Here the record has to map, because just one element is of the wrong type. From [Bob's id,
    // 7] the text is kept and the number is dropped.
    auto removed = reply<ZVGroupDetailAddDataModel, ZVGroupDetailFriendReuqest>(
        {{"group_id", kGroup}, {"group_members", JsonValue::array({kBob})}});
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->notAllowIds(), std::vector<std::string>{kBob}) << "a number is no id";
}

// Sets the two fields that describe prints and leaves the others unset.
Ref<ZVGroupNotiModel> notice(const std::string& group, const std::string& type) {
    auto n = alloc<ZVGroupNotiModel>();
    n->group_id = group;
    n->type = type;
    return n;
}

// Each notice becomes its group, its type and a space, so two notices read "A1 A2 " and expected
// strings end in a space. Unset fields add nothing.
std::string describe(const std::vector<Ref<ZVGroupNotiModel>>& list) {
    std::string out;
    for (const auto& n : list) out += n->group_id.value_or("") + n->type.value_or("") + " ";
    return out;
}

// With A1 B1 cached and C1 A2 fetched, C is unknown and goes to the front, A2 takes the place of
// A1, and B1 stays: "C1 A2 B1 ". With an empty cache both notices of group A are kept, whereas
// against a cached A the later one replaces the earlier.
TEST(GroupNoticeMerge, NewGroupsFirstKnownGroupsReplacedWhereTheyStand) {
    struct Case {
        const char* name;
        std::vector<Ref<ZVGroupNotiModel>> cached, fetched;
        const char* want;
    } cases[] = {
        {"first fetch is the reply as it is", {}, {notice("A", "1"), notice("A", "2")}, "A1 A2 "},
        {"new groups first, known ones in place",
         {notice("A", "1"), notice("B", "1")},
         {notice("C", "1"), notice("A", "2")},
         "C1 A2 B1 "},
        {"the last notice of a known group wins",
         {notice("A", "1")},
         {notice("A", "2"), notice("A", "3")},
         "A3 "},
        {"nothing new keeps the list", {notice("A", "1")}, {}, "A1 "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ZVGroupNotiArarryModel::modelArarryWith(c.cached, c.fetched)), c.want);
    }
}

TEST_F(GroupRequestsTest, EachAccountKeepsItsOwnNoticeListAndTime) {
    // Switches the current account by saving an account record locally, with no call to the host.
    // The cache key is built from that record's user_id.
    auto signInAs = [](const char* id) {
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(id);
        own->saveData();
    };
    signInAs(kAlice);
    EXPECT_EQ(ZVGroupNotiArarryModel::cacheKey(), std::string("kGroupNotiDataKey") + kAlice);
    // Nothing is cached for Alice yet, so the first fetch goes out with an empty time.
    EXPECT_EQ(ZVGroupNotiArarryModel::synchronisationBody(), JsonValue({{"time", ""}}));
    auto list = alloc<ZVGroupNotiArarryModel>();
    list->s = "1";
    list->t = "111";
    list->dataAr = {notice("A", "applying")};
    list->saveData();
    EXPECT_EQ(ZVGroupNotiArarryModel::synchronisationBody(), JsonValue({{"time", "111"}}));

    signInAs(kBob);
    // Alice's list is still stored at this point. Bob does not see it because his key ends in his
    // own id, and his first fetch starts from an empty time again.
    EXPECT_FALSE(ZVGroupNotiArarryModel::getData());
    EXPECT_EQ(ZVGroupNotiArarryModel::synchronisationBody(), JsonValue({{"time", ""}}));

    signInAs(kAlice);
    auto back = ZVGroupNotiArarryModel::getData();
    ASSERT_TRUE(back);
    // Switching accounts replaced neither the key nor the content of Alice's list, so it comes
    // back without a fetch.
    EXPECT_EQ(describe(back->dataAr), "Aapplying ");
}

TEST(GroupPrivacyBody, CarriesTheSixFlagsTheRecordHolds) {
    auto p = alloc<ZVGetGroupPrivateModel>();
    p->group_id = "2000000001";
    p->is_manual_validate = "1";
    p->is_allow_card = "0";
    p->is_allow_find = "1";
    p->is_allow_invited = "1";
    p->is_allow_add = "0";
    p->is_allow_share = "1";
    // Set on purpose although the expected body lacks it: the mute-all flag is not sent with the
    // privacy settings.
    p->is_ban_all = "1";
    EXPECT_EQ(p->updateBody(), JsonValue({{"group_id", "2000000001"},
                                          {"is_allow_add", "0"},
                                          {"is_allow_card", "0"},
                                          {"is_allow_find", "1"},
                                          {"is_allow_invited", "1"},
                                          {"is_allow_share", "1"},
                                          {"is_manual_validate", "1"}}));
    p->is_allow_card.reset();  // the read reply lacked it
    // An unset flag is left out of the body altogether, so a value the client never read is not
    // sent as "0" or as empty text.
    EXPECT_FALSE(p->updateBody().contains("is_allow_card"));
}

}  // namespace
}  // namespace e2e
