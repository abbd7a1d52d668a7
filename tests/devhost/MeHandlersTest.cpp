// The own profile's updates: what accountUpdate changes, keeps and refuses,
// the changed name reaching a friend's incremental list, and the
// signature.
#include "devhost/ChatFixture.h"

namespace devhost::testing {
namespace {

class MeHandlersTest : public ChatTest {
  protected:
    User carol() {
        User u;
        server_->withState([&](State& st) { u = st.users.at(kCarol); });
        return u;
    }
    Json update(const Json& d) { return call(kCarol, "/api/srvc/v1/accountUpdate", d); }
};

TEST_F(MeHandlersTest, AccountUpdateChangesTheKeysSentAndKeepsTheOthers) {
    const User before = carol();
    struct Row {
        const char* name;
        Json d;
        std::string user_name, user_area, user_sex;
    };
    const Row rows[] = {
        {"name only", {{"user_name", "Caroline"}}, "Caroline", before.user_area, before.user_sex},
        {"area and sex",
         {{"user_area", "广东/深圳"}, {"user_sex", "2"}},
         "Caroline",
         "广东/深圳",
         "2"},
        {"an empty area", {{"user_area", ""}}, "Caroline", "", "2"},
        {"nothing", Json::object(), "Caroline", "", "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(update(row.d)["s"], "1");
        const User now = carol();
        EXPECT_EQ(now.user_name, row.user_name);
        EXPECT_EQ(now.user_area, row.user_area);
        EXPECT_EQ(now.user_sex, row.user_sex);
    }
}

TEST_F(MeHandlersTest, AccountUpdateRefusesAnEmptyNameOrAnUnknownSexAndChangesNothing) {
    const User before = carol();
    struct Row {
        const char* name;
        Json d;
        const char* m;
    };
    const Row rows[] = {
        {"empty name", {{"user_name", ""}, {"user_sex", "1"}}, "昵称不能为空"},
        {"sex 0", {{"user_name", "X"}, {"user_sex", "0"}}, "badSex"},
        {"sex 4", {{"user_sex", "4"}}, "badSex"},
        {"sex as a number", {{"user_sex", 1}}, "badRequest"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json r = update(row.d);
        EXPECT_NE(r["s"], "1");
        EXPECT_EQ(r["m"], row.m);
        EXPECT_EQ(carol().user_name, before.user_name);
        EXPECT_EQ(carol().user_sex, before.user_sex);
    }
}

TEST_F(MeHandlersTest, ANewNameReachesAFriendsNextIncrementalList) {
    Json full = call(kAlice, "/api/srvc/v1/friendListGet", Json::object());
    const std::string t0 = full["t"];
    EXPECT_TRUE(call(kAlice, "/api/srvc/v1/friendListGet", Json{{"time", t0}})["d"].empty());
    ASSERT_EQ(update(Json{{"user_name", "Caroline"}})["s"], "1");
    Json changed = call(kAlice, "/api/srvc/v1/friendListGet", Json{{"time", t0}});
    ASSERT_EQ(changed["d"].size(), 1u) << changed.dump();
    EXPECT_EQ(changed["d"][0]["user_id"], kCarol);
    EXPECT_EQ(changed["d"][0]["user_name"], "Caroline");
}

TEST_F(MeHandlersTest, NoteUpdateStoresTheSignatureAsSent) {
    for (const char* note : {"周末去爬山", "  \n", ""}) {
        SCOPED_TRACE(note);
        EXPECT_EQ(call(kCarol, "/api/srvc/v1/accountNoteUpdate", Json{{"user_note", note}})["s"],
                  "1");
        EXPECT_EQ(carol().note, note);
    }
    EXPECT_EQ(call(kCarol, "/api/srvc/v1/accountGet", Json::object())["d"]["note"], "");
}

}  // namespace
}  // namespace devhost::testing
