// The shipped seeds, the state dump and a dump loaded back as a seed, and the
// manual sign-in the README names.
#include "devhost/DevhostFixture.h"

#include <fstream>
#include <sstream>

namespace devhost::testing {
namespace {

// Parses with exceptions off, so a missing file, which reads as empty text, and broken JSON both
// give a discarded value. Callers can test for that with is_discarded().
Json readSeedFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str(), nullptr, false);
}

std::string seedPath(const char* name) {
    return shippedSeedFolder() + "/" + name;
}

// Keeps the order and the number of groups; one without an id shows up as an empty string and is
// not skipped.
std::vector<std::string> ids(const Json& groups) {
    std::vector<std::string> out;
    for (const Json& g : groups) out.push_back(g.value("group_id", ""));
    return out;
}

// Helpers for reading the host's state as a seed and for acting as a user without a sign-in.
// asUser() returns the control's envelope, so the API's own answer is under "reply".
class SeedDumpTest : public DevhostTest {
  protected:
    Json dump() const {
        Json r = json(client().send("GET", "/__dev/dump"));
        EXPECT_EQ(r["ok"], true);
        Json seed = r["seed"];
        // The clock moves on between two dumps; everything else must agree.
        seed.erase("clock");
        return seed;
    }
    Json asUser(const std::string& userId, const std::string& path, const Json& d) const {
        return json(control("/__dev/as", Json{{"user_id", userId}, {"path", path}, {"body", d}}));
    }
};

TEST_F(SeedDumpTest, ShippedSeedsLoadAndTheDefaultOneIsWorthBrowsing) {
    for (const char* name : {"default.json", "empty.json"}) {
        SCOPED_TRACE(name);
        State st;
        // Set before load(), which reads the files a seed names relative to this folder.
        st.seedDir = shippedSeedFolder();
        Json seed = readSeedFile(seedPath(name));
        ASSERT_FALSE(seed.is_discarded());
        auto error = st.load(seed);
        // The text after the macro is evaluated only when the check fails, so the optional is read
        // only when it holds an error.
        EXPECT_FALSE(error) << *error;
    }
    startWith(readSeedFile(seedPath("default.json")), true, shippedSeedFolder());
    size_t messages = 0, users = 0, groups = 0;
    // The counts are copied out, so nothing refers to the host's state once the callback has
    // returned.
    server_->withState([&](State& st) {
        for (auto& [id, room] : st.rooms) messages += room.messages.size();
        users = st.users.size();
        groups = st.groups.size();
    });
    // Lower bounds, so the shipped seed can grow without a change here.
    EXPECT_GE(messages, 200u);
    EXPECT_GE(users, 5u);
    EXPECT_GE(groups, 2u);
    // The demo account has friends, groups and unread messages to show.
    Json friends = asUser("10000004", "/api/srvc/v1/friendListGet", Json::object());
    EXPECT_GE(friends["reply"]["d"].size(), 4u);
    Json groupList = asUser("10000004", "/api/srvc/v1/groupListGet", Json{{"time", ""}});
    EXPECT_GE(groupList["reply"]["d"].size(), 2u);
    Json unread = asUser("10000004", "/api/srvc/v2/unreadListGet", Json::object());
    EXPECT_GE(unread["reply"]["d"].size(), 6u);

    // The group list holds exactly the viewer's groups: Dave in two of three,
    // as the default seed once had him.
    startWith(Json::parse(R"({"users": [
        {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
        {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}],
      "groups": [
        {"group_id": "2000000002", "members": [{"user_id": "10000004", "role": "1"}]},
        {"group_id": "2000000003", "members": [{"user_id": "10000005", "role": "1"},
                                               {"user_id": "10000004", "role": "3"}]},
        {"group_id": "2000000004", "members": [{"user_id": "10000005", "role": "1"}]}]})"));
    // Group 2000000004 has Eve alone, so it must be missing from Dave's list. His role differs in
    // the other two, 1 and 3, and both are listed.
    groupList = asUser("10000004", "/api/srvc/v1/groupListGet", Json{{"time", ""}});
    EXPECT_EQ(ids(groupList["reply"]["d"]), (std::vector<std::string>{"2000000002", "2000000003"}));
}

TEST_F(SeedDumpTest, ReadmeAccountSignsInWithItsPassword) {
    startWith(readSeedFile(seedPath("default.json")), true, shippedSeedFolder());
    // md5hex("M000000004" + "test-only-4"), computed independently.
    const std::string digest = "679a7c4dc70c3477f4441c7a0d2aba53";
    // The key has to be fetched first, because the login hash is made from it.
    auto k = client().send("GET", "/api/srvc/v1/loginkeyget?zvid=M000000004", "", api());
    const std::string key = json(k)["d"].value("key", "");
    // The hash is md5(md5(zvid + password) + key), so the password's own digest is not sent as it
    // is. The inner digest is a literal above, which keeps a change in how the host forms it from
    // going unnoticed.
    Json r = json(
        post("/api/srvc/v2/login",
             Json{{"d", {{"zvid", "M000000004"}, {"key", key}, {"hash", md5hex(digest + key)}}}}));
    // Stops here on failure, since the next request needs the token from this reply.
    ASSERT_EQ(r["s"], "1") << r.dump();
    Json profile =
        json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, r["d"]["token"]));
    EXPECT_EQ(profile["d"]["user_name"], "Dave");
}

TEST_F(SeedDumpTest, DumpLoadedBackGivesAnEqualDump) {
    startWith(readSeedFile(seedPath("default.json")), true, shippedSeedFolder());
    // Changes made while running are part of the dump.
    Json sent = asUser("10000004", "/api/srvc/v2/msgSend",
                       Json{{"chatroom", "1000000410000005"},
                            {"msg_type", "msg"},
                            {"msg", "来自运行中的消息"},
                            {"uuid", "ios1000000410000005" + std::to_string(1)}});
    // The read mark below uses the message id from this reply, so a failed send must end the test.
    ASSERT_EQ(sent["reply"]["s"], "1") << sent.dump();
    asUser("10000005", "/api/srvc/v1/msgRead",
           Json{{"chatroom", "1000000410000005"}, {"msg_id", sent["reply"]["d"]["msg_id"]}});
    control("/__dev/freeze", Json{{"user_id", "10000009"}, {"frozen", true}});
    // Carol signs in before her password changes, and this same token is used again after the
    // reset.
    const std::string carolToken = sessionFor("10000003");
    post("/api/srvc/v1/pwdUpdate",
         Json{{"d",
               {{"pwd_new", md5hex("M000000003changed")},
                {"pwd_old", md5hex("M000000003test-only-3")}}}},
         carolToken);

    // Taken after the last change, so it holds the sent message, the read mark, the frozen user
    // and the new password together.
    const Json first = dump();
    EXPECT_EQ(first["messages"].back()["msg"], "来自运行中的消息");
    for (const Json& u : first["users"]) {
        // Holds for users seeded with a plain password as well as for Carol, who changed hers.
        EXPECT_FALSE(u.contains("password")) << "a dump holds digests only";
        if (u["user_id"] == "10000009") {
            EXPECT_EQ(u["frozen"], true);
        }
    }
    // Carol's sign-in is kept; the controls' own sessions are not.
    ASSERT_EQ(first["sessions"].size(), 1u) << first["sessions"].dump();
    EXPECT_EQ(first["sessions"][0]["token"], carolToken);
    // Sends the seed as the host gave it, clock included; dump() takes the clock out, which suits
    // comparing but not restoring.
    Json reset = json(
        control("/__dev/reset", Json{{"seed", json(client().send("GET", "/__dev/dump"))["seed"]}}));
    ASSERT_EQ(reset["ok"], true) << reset.dump();
    // The round trip itself: load(dump) followed by a dump must give the same JSON, apart from the
    // clock.
    EXPECT_EQ(dump(), first);
    Json profile = json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, carolToken));
    EXPECT_EQ(profile["d"]["user_name"], "Carol") << "the session outlived the reset";

    // What the dump kept still works: the changed password signs in.
    auto k = client().send("GET", "/api/srvc/v1/loginkeyget?zvid=M000000003", "", api());
    const std::string key = json(k)["d"].value("key", "");
    // Signs in with the password set before the dump. The old one was "test-only-3", so a reset
    // that fell back to the shipped seed would fail here.
    Json r = json(
        post("/api/srvc/v2/login", Json{{"d",
                                         {{"zvid", "M000000003"},
                                          {"key", key},
                                          {"hash", md5hex(md5hex("M000000003changed") + key)}}}}));
    EXPECT_EQ(r["s"], "1");
}

// The sessions a dump carries, read back: only the host's own token form,
// for a known user, each token once; the field named in the refusal.
TEST_F(SeedDumpTest, SeedSessionsAreCheckedLikeEveryOtherRule) {
    // The form the loader accepts: 32 lower-case hex digits. The upper-case row has the same
    // digits and is still refused.
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        Json sessions;
        const char* refusal;  // nullptr: loads
    };
    // Each refusal starts with the path of the field at fault. In the last row both entries are
    // sound on their own; the second, index 1, is named because its token is already taken, even
    // though the user differs.
    const Case cases[] = {
        {"a live session", Json::array({{{"token", token}, {"user_id", "10000001"}}}), nullptr},
        {"not a list", Json::object(), "seed.sessions"},
        {"upper-case token",
         Json::array({{{"token", "0123456789ABCDEF0123456789ABCDEF"}, {"user_id", "10000001"}}}),
         "seed.sessions[0].token"},
        {"short token", Json::array({{{"token", "abc"}, {"user_id", "10000001"}}}),
         "seed.sessions[0].token"},
        {"unknown user", Json::array({{{"token", token}, {"user_id", "19999999"}}}),
         "seed.sessions[0].user_id"},
        {"twice",
         Json::array({{{"token", token}, {"user_id", "10000001"}},
                      {{"token", token}, {"user_id", "10000002"}}}),
         "seed.sessions[1].token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh in every round, so that the sessions of one case cannot reach the next.
        Json seed = readSeedFile(seedPath("default.json"));
        seed["sessions"] = c.sessions;
        State st;
        st.seedDir = shippedSeedFolder();
        auto error = st.load(seed);
        if (!c.refusal) {
            EXPECT_FALSE(error) << *error;
            // Loading without an error is not enough; the session must also be found by its token.
            EXPECT_NE(st.liveSession(token), nullptr);
        } else {
            ASSERT_TRUE(error);
            // rfind() with position 0 can match only at the start, so this is a "starts with"
            // test. The wording after the field's path is left free.
            EXPECT_EQ(error->rfind(c.refusal, 0), 0u) << *error;
        }
    }
}

}  // namespace
}  // namespace devhost::testing
