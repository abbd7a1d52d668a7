// The own privacy flags: read, changed in part, and a bad value refused
// with nothing changed.
#include "devhost/ChatFixture.h"

namespace devhost::testing {
namespace {

// Sends privacy reads and updates as Carol and compares the replies with the flags held in the
// server's state. Updates merge into the stored flags, and one bad value must leave them as they
// were, which is why both the replies and the state are checked.
class PrivacyHandlersTest : public ChatTest {
  protected:
    Json get() { return call(kCarol, "/api/srvc/v1/privateGet", Json::object()); }
    Json update(const Json& d) { return call(kCarol, "/api/srvc/v1/privateUpdate", d); }
    // Copies the flags out inside withState(), so the comparison needs no further access to the
    // server's state.
    std::map<std::string, std::string> flags() {
        std::map<std::string, std::string> out;
        server_->withState([&](State& st) { out = st.users.at(kCarol).privacy; });
        return out;
    }
};

TEST_F(PrivacyHandlersTest, GetUpdateGetChangesOnlyTheFlagsSent) {
    const Json first = get();
    ASSERT_EQ(first["s"], "1");
    for (const char* flag : kPrivacyFlags) EXPECT_EQ(first["d"].value(flag, ""), "1") << flag;

    ASSERT_EQ(update({{"is_allow_find_by_id", "0"}, {"is_allow_find_by_group", "0"}})["s"], "1");
    // A second, separate update: the two flags cleared before must stay "0", and an unknown name
    // is ignored without failing the call.
    ASSERT_EQ(update({{"is_allow_transfer", "0"}, {"unknown_flag", "0"}})["s"], "1");
    const Json after = get()["d"];
    EXPECT_EQ(after.value("is_allow_find_by_id", ""), "0");
    EXPECT_EQ(after.value("is_allow_find_by_group", ""), "0");
    EXPECT_EQ(after.value("is_allow_transfer", ""), "0");
    EXPECT_EQ(after.value("is_allow_red", ""), "1");
    EXPECT_EQ(after.value("is_manual_validate", ""), "1");
    EXPECT_EQ(after.value("is_allow_invite_to_group", ""), "1");
    EXPECT_FALSE(after.contains("unknown_flag"));
    EXPECT_EQ(flags().at("is_allow_transfer"), "0") << "the record the other calls read";
}

TEST_F(PrivacyHandlersTest, AFlagOtherThanOneOrZeroRefusesTheWholeUpdate) {
    struct Row {
        const char* name;
        Json d;
        const char* m;
    };
    // The first two rows put a valid change of is_allow_red beside the bad flag, so applying flags
    // one by one before checking them all would show. The last sends the number 0, which is not
    // the text "0".
    const Row rows[] = {
        {"a word", {{"is_allow_red", "0"}, {"is_allow_transfer", "no"}}, "badFlag"},
        {"an empty text", {{"is_allow_red", "0"}, {"is_manual_validate", ""}}, "badFlag"},
        {"a number", {{"is_allow_red", 0}}, "badFlag"},
    };
    const auto before = flags();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Json reply = update(row.d);
        EXPECT_NE(reply["s"], "1");
        EXPECT_EQ(reply.value("m", ""), row.m);
        EXPECT_EQ(flags(), before);
    }
}

}  // namespace
}  // namespace devhost::testing
