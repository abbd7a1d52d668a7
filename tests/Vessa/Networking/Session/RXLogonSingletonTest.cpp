/*
 * Checks how the sign-in token and the user's own profile survive, or are dropped, across a
 * simulated restart. The tests sign in through updataByModel, store a profile with saveData,
 * forget all in-memory state with relaunch, and then call checkOldData to load what was stored.
 * The session singleton and the cache share this state, so many tests look at both. A session
 * fetched before a relaunch is the old one; shared() must be called again to see the new one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/KBLoginModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

// Builds the record through the same mapping a reply goes through, with the fields under "d". The
// sex goes in as the number 2 and is later expected back as the text "2", so the conversion is
// covered as well.
Ref<KBAccountGetModel> profile(const std::string& zvId, const std::string& userId) {
    auto p = RXJSONModel::modelWithDictionary<KBAccountGetModel>(JsonValue{
        {"s", "1"},
        {"m", "ok"},
        {"d", {{"zv_id", zvId}, {"user_id", userId}, {"user_name", "me"}, {"user_sex", 2}}}});
    EXPECT_NE(p, nullptr);
    return p;
}

// Keeps a missing token apart from an empty one: std::nullopt leaves the field unset, while "" is
// a value that gets passed on.
Ref<KBLoginModel> login(std::optional<std::string> token) {
    auto m = alloc<KBLoginModel>();
    m->token = std::move(token);
    return m;
}

// What a new process would see: the in-memory session and the cache's
// instance are forgotten; the cache files and the keychain stay.
void relaunch() {
    platform::Runtime::current().clear();
}

class RXLogonSingletonTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(RXLogonSingletonTest, RelaunchRestoresTokenAndProfile) {
    struct Case {
        std::optional<std::string> token;  // what the last session stored
        bool cacheProfile;
        bool signedIn;
        std::optional<std::string> zvId;
    };
    // The third row has a profile in the cache but an empty token, and expects neither a sign-in
    // nor a profile: a stored profile is not enough to restore a session. The second row is the
    // reverse, signed in with no profile and therefore no zv_id.
    const Case cases[] = {
        {"tok-1", true, true, "800123"},
        {"tok-1", false, true, std::nullopt},  // token alone
        {"", true, false, std::nullopt},       // a token failure stored ""
        {std::nullopt, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears what the previous row cached; otherwise the profile saved by the first row would
        // still be there for the second, which expects none.
        JTCache::sharedCache()->removeAllObjects();
        if (c.cacheProfile) profile("800123", "u-1")->saveData();
        RXLogonSingleton::shared()->updataByModel(login(c.token));
        relaunch();

        auto session = RXLogonSingleton::shared();
        // A new session starts signed out even when a token is stored. Restoring is a separate
        // step, done by checkOldData.
        EXPECT_FALSE(session->hasLogin());
        session->checkOldData();
        EXPECT_EQ(session->hasLogin(), c.signedIn) << c.token.value_or("<none>");
        EXPECT_EQ(session->zv_id(), c.zvId);
        if (c.signedIn && c.cacheProfile) {
            ASSERT_NE(session->userModel(), nullptr);
            EXPECT_EQ(session->userModel()->user_id, "u-1");
            EXPECT_EQ(session->userModel()->user_sex, "2");
            EXPECT_FALSE(session->userModel()->note.has_value());
        } else {
            EXPECT_EQ(session->userModel(), nullptr);
        }
    }
}

// Signs in, then applies an empty token both directly and through a login model, and expects the
// signed-out state to hold in memory and after a restart.
TEST_F(RXLogonSingletonTest, TokenFailureSignsOutAndSurvivesRelaunch) {
    auto session = RXLogonSingleton::shared();
    session->updataByModel(login("tok-1"));
    EXPECT_TRUE(session->hasLogin());
    session->setToken("");
    session->updataByModel(login(""));
    EXPECT_FALSE(session->hasLogin());
    // The stored value is expected to be an empty string, which differs from having no entry:
    // string() would then give std::nullopt and the comparison would fail.
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), "");
    relaunch();
    RXLogonSingleton::shared()->checkOldData();
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
}

TEST_F(RXLogonSingletonTest, SigningInAsAnotherAccountDropsTheStaleProfile) {
    profile("800123", "u-1")->saveData();
    auto session = RXLogonSingleton::shared();
    session->updataByModel(login("tok-1"));
    // With a token in place and a profile on disk, this loads the profile into the session; the
    // later checks need it there to see whether it is kept or dropped.
    session->checkOldData();
    ASSERT_NE(session->userModel(), nullptr);

    // The same account keeps its profile; a reset to "" keeps it too.
    session->setZv_id("800123");
    EXPECT_NE(session->userModel(), nullptr);
    session->setZv_id("");
    // Looks at the cached copy rather than the session's, since clearing the number must not
    // delete what is stored.
    EXPECT_NE(KBAccountGetModel::getData(), nullptr);

    // Another account: nothing of the previous user's profile is left to use.
    session->setZv_id("900555");
    EXPECT_EQ(session->zv_id(), "900555");
    EXPECT_EQ(session->userModel(), nullptr);
    // The cached copy has to go along with the one in memory, or the next checkOldData would bring
    // the previous user's profile back under the new account.
    EXPECT_EQ(KBAccountGetModel::getData(), nullptr);
    relaunch();
    RXLogonSingleton::shared()->checkOldData();
    EXPECT_EQ(RXLogonSingleton::shared()->userModel(), nullptr);
    // The number set above, 900555, is not there after the restart although the token still is.
    // The restored zv_id comes with the profile, and no profile is left.
    EXPECT_EQ(RXLogonSingleton::shared()->zv_id(), std::nullopt);
}

// Account numbers are typed as "m…" or "M…": both name one account, whose
// profile stays; any other number drops it.
TEST_F(RXLogonSingletonTest, AccountNumbersCompareWithoutRegardToCase) {
    struct Case {
        const char* cached;
        const char* typed;
        bool kept;
    };
    // The last row differs in case at both ends, "M00000000a" against "m00000000A", so the whole
    // text is compared without regard to case and not just the leading letter. The fourth row
    // differs in its last digit and must drop the profile.
    const Case cases[] = {
        {"M000000001", "m000000001", true}, {"m000000001", "M000000001", true},
        {"M000000001", "M000000001", true}, {"M000000001", "m000000002", false},
        {"M00000000a", "m00000000A", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cached) + " / " + c.typed);
        // Forgets the session of the previous row first, so that its number and profile do not
        // take part in this row's comparison.
        relaunch();
        JTCache::sharedCache()->removeAllObjects();
        profile(c.cached, "u-1")->saveData();
        auto session = RXLogonSingleton::shared();
        session->updataByModel(login("tok-1"));
        session->setUserModel(KBAccountGetModel::getData());
        session->setZv_id(c.typed);
        // The number is kept exactly as typed. With "M000000001" cached and "m000000001" typed,
        // the session reports the lower-case form while the profile stays.
        EXPECT_EQ(session->zv_id(), c.typed);
        EXPECT_EQ(session->userModel() != nullptr, c.kept);
        EXPECT_EQ(KBAccountGetModel::getData() != nullptr, c.kept);
    }
}

// The own profile is cached as the record; a profile an older version
// stored as its reply dictionary still reads, anything else is no profile.
TEST_F(RXLogonSingletonTest, ProfileIsCachedAsTheRecord) {
    auto mine = profile("800123", "u-1");
    mine->saveData();
    // Changes the object after it was saved. The cache must still answer "me" below, also before
    // the relaunch, so it may not share this object with the caller.
    mine->user_name = "changed later";
    // The in-memory pass has to come first, because relaunch throws away the cache instance that
    // it reads from.
    for (bool relaunched : {false, true}) {
        SCOPED_TRACE(relaunched ? "from disk" : "in memory");
        if (relaunched) relaunch();
        EXPECT_TRUE(JTCache::sharedCache()
                        ->objectForKey(JTCacheKeys::kSelfInforDataKey)
                        .recordAs<KBAccountGetModel>());
        auto cached = KBAccountGetModel::getData();
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->user_name, "me");
        EXPECT_EQ(cached->user_sex, "2");
        EXPECT_FALSE(cached->note.has_value());
    }

    struct Case {
        const char* what;
        JsonValue stored;
        std::optional<std::string> zvId;  // none: no profile
    };
    // The first two rows store the dictionary form, with and without the "s" and "m" fields, and
    // both yield a profile. The last row gives zv_id an object where text is expected, which makes
    // the whole profile unreadable instead of leaving one field empty.
    const Case cases[] = {
        {"reply dictionary", {{"s", "1"}, {"m", "ok"}, {"d", {{"zv_id", "M1"}}}}, "M1"},
        {"without envelope status", {{"d", {{"zv_id", "M2"}}}}, "M2"},
        {"text", "M3", std::nullopt},
        {"unmappable field", {{"d", {{"zv_id", {{"x", 1}}}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JTCache::sharedCache()->setObject(kits::KVObject(c.stored), JTCacheKeys::kSelfInforDataKey);
        // Drops the cache instance so that the value is read back from storage and not from the
        // object just set.
        relaunch();
        auto cached = KBAccountGetModel::getData();
        EXPECT_EQ(cached ? cached->zv_id : std::nullopt, c.zvId);
    }
}

TEST_F(RXLogonSingletonTest, TokenNeverReachesTheCacheFiles) {
    RXLogonSingleton::shared()->updataByModel(login("tok-secret-77"));
    profile("800123", "u-1")->saveData();
    JTCache::sharedCache()->removeObjectForKey("flush-probe");
    relaunch();
    // Shows that the token was in fact stored and comes back after a restart, so its absence from
    // the files below is not due to it never having been saved.
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), "tok-secret-77");
    std::error_code ec;
    for (auto& e :
         std::filesystem::recursive_directory_iterator(harness.home() + "/Library/Caches", ec)) {
        if (!e.is_regular_file()) continue;
        // Reads the raw bytes of the file in binary mode, so the search finds the token at any
        // offset and whatever format the file has.
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("tok-secret-77"), std::string::npos) << e.path();
    }
}

}  // namespace
