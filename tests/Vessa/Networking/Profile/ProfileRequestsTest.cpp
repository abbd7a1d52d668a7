/*
 * Checks the profile and the limits request end to end: the bytes that reach the server, the
 * record that comes back, and what saving that record changes. The first test runs both requests
 * through one table, then repeats each one to look at its typed record and its cached copy. The
 * second covers a reply whose status text marks a refusal.
 */
#include <gtest/gtest.h>

#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Profile/ZVBaseConfigGetReuqest.h"

namespace {

using apitest::ApiServerTest;
using apitest::jsonReply;
using apitest::Outcome;

class ProfileRequestsTest : public ApiServerTest {};

TEST_F(ProfileRequestsTest, BothFetchesPostAnEmptyEnvelopeAndMapTheirRecords) {
    struct Case {
        std::string path;
        Ref<RXJSONPostReuqest> request;
        std::string reply;
    };
    const Case cases[] = {
        {"/api/srvc/v1/accountGet", alloc<KBAccountGetReuqest>(),
         R"({"s":"1","m":"ok","d":{"user_id":"u100","zv_id":"ZV01","user_name":"阿明"}})"},
        {"/api/app/v1/config", alloc<ZVBaseConfigGetReuqest>(),
         R"({"s":"1","m":"ok","d":{"friend_max":"500","tag_max":12}})"},
    };
    signIn();
    for (const auto& c : cases) {
        server.route(c.path, jsonReply(c.reply));
        Outcome outcome;
        // Null parameters must still give the body with an empty d object. The profile request is
        // repeated below with an empty object instead.
        c.request->post(nullptr, outcome.completion());
        ASSERT_TRUE(wait(outcome)) << c.path;
        ASSERT_EQ(outcome.result->error(), std::nullopt) << c.path;

        auto sent = seen(c.path);
        // Each path has been posted to once at this point, since the repeats come after the loop.
        ASSERT_EQ(sent.size(), 1u) << c.path;
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, R"({"d":{}})");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        EXPECT_EQ(sent[0].header("pAuthorization"), apitest::kToken);
        EXPECT_EQ(sent[0].header("random"), apitest::kRandom);
    }

    // The profile reply is a profile record; saved, it is the cached profile.
    Outcome profile;
    // The routes set in the loop still stand, so this gets the same reply as the first case.
    alloc<KBAccountGetReuqest>()->post(JsonValue::object(), profile.completion());
    ASSERT_TRUE(wait(profile));
    auto account = profile.record<KBAccountGetModel>();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->user_id, "u100");
    EXPECT_EQ(account->user_name, "阿明");
    account->saveData();
    ASSERT_NE(KBAccountGetModel::getData(), nullptr);
    EXPECT_EQ(KBAccountGetModel::getData()->zv_id, "ZV01");

    // The limits reply keeps only what came; once saved, the defaults no
    // longer fill in.
    Outcome limits;
    alloc<ZVBaseConfigGetReuqest>()->post(nullptr, limits.completion());
    ASSERT_TRUE(wait(limits));
    auto config = limits.record<ZVBaseConfigGModel>();
    ASSERT_NE(config, nullptr);
    // The reply holds the number 12, and the text field stores it as "12".
    EXPECT_EQ(config->tag_max, "12");
    // Mapping alone does not touch the cache: the default 3000 is still read here although the
    // reply said 500, and only saveData below switches it.
    EXPECT_EQ(ZVBaseConfigGModel::getData()->friend_max, "3000");
    config->saveData();
    EXPECT_EQ(ZVBaseConfigGModel::getData()->friend_max, "500");
    EXPECT_FALSE(ZVBaseConfigGModel::getData()->group_member_max.has_value());
}

TEST_F(ProfileRequestsTest, ARefusedReplyStillMapsWithItsMessage) {
    server.route("/api/app/v1/config", jsonReply(R"({"s":"0","m":"请稍后再试"})"));
    Outcome outcome;
    alloc<ZVBaseConfigGetReuqest>()->post(nullptr, outcome.completion());
    ASSERT_TRUE(wait(outcome));
    auto config = outcome.record<ZVBaseConfigGModel>();
    ASSERT_NE(config, nullptr);
    // A status of "0" is not an error for the mapper, so the caller gets a record and has to look
    // at s itself.
    EXPECT_EQ(config->s, "0");
    EXPECT_EQ(config->m, "请稍后再试");
    EXPECT_FALSE(config->friend_max.has_value());
}

}  // namespace
