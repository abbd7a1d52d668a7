/*
 * Exercises a named key-value cache that keeps ordinary values in files and the session token in
 * the keychain. The fixture registers a few small record classes, which have to be known before a
 * stored record can come back as its own class. Tests then write through the shared or a named
 * cache and read back through the same instance, through a second one with the same name, or after
 * clearing the runtime, which drops the shared instance and so forces a read from storage. The
 * last tests cover the closure forms, which answer on another thread and are waited for by running
 * until idle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "Core/MainThread.h"
#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/KeyValueStore.h"
#include "Kits/Logging/LogCapture.h"
#include "Kits/Logging/LogRedactor.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

namespace fs = std::filesystem;
using kits::KVObject;

class FriendItem : public NSObject {
    PF_CLASS(FriendItem, NSObject)
  public:
    std::string user_id;
    std::string remark;
    std::string status;
    PF_FIELDS(FriendItem, (user_id)(remark)(status))
};

// Holds other records in a vector, so that storing it also tests nested objects and not just flat
// fields.
class FriendListResponse : public NSObject {
    PF_CLASS(FriendListResponse, NSObject)
  public:
    std::string t;
    std::vector<Ref<FriendItem>> dataAr;
    PF_FIELDS(FriendListResponse, (t)(dataAr))
};

class Profile : public NSObject {
    PF_CLASS(Profile, NSObject)
  public:
    std::string user_id;
    std::string nickname;
    PF_FIELDS(Profile, (user_id)(nickname))
};

void registerCacheTestClasses() {
    PF_REGISTER_CLASS(FriendItem);
    PF_REGISTER_CLASS(FriendListResponse);
    PF_REGISTER_CLASS(Profile);
}

// Two friends with different ids, so that order and count can be checked after reading back. The
// remark mixes Chinese text with the id to show that non-ASCII bytes survive storage.
Ref<FriendListResponse> friendList() {
    auto list = alloc<FriendListResponse>();
    list->t = "1768442400123";
    for (auto id : {"20001", "20002"}) {
        auto f = alloc<FriendItem>();
        f->user_id = id;
        f->remark = std::string("好友") + id;
        f->status = "1";
        list->dataAr.push_back(f);
    }
    return list;
}

Ref<Profile> profile(std::string id) {
    auto p = alloc<Profile>();
    p->user_id = std::move(id);
    p->nickname = "me";
    return p;
}

// Gives only the permission bits. A path that cannot be examined gives 0, which never equals the
// 0700 or 0600 the tests expect.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Every regular file under `folder` whose bytes contain `needle`.
std::vector<std::string> filesContaining(const std::string& folder, const std::string& needle) {
    std::vector<std::string> hits;
    std::error_code ec;
    // With the error code passed, a folder that does not exist gives an empty range instead of an
    // exception, and so no hits.
    for (auto& e : fs::recursive_directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        // The whole file is loaded before the search, so a match cannot be missed by falling
        // across two reads.
        s << in.rdbuf();
        if (s.str().find(needle) != std::string::npos) hits.push_back(e.path());
    }
    return hits;
}

class JTCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registrar is added first because registerAllClasses is what then runs it.
        platform::addClassRegistrar(&registerCacheTestClasses);
        platform::registerAllClasses();
    }
    std::string cachesFolder() const { return NSHomeDirectory() + "/Library/Caches"; }
    platform::testing::Harness harness;
};

TEST_F(JTCacheTest, SharedCacheIsOneInstanceNamedKobuzorvik) {
    auto cache = JTCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, JTCache::sharedCache());
    ASSERT_NE(cache->myCache(), nullptr);
    EXPECT_EQ(cache->myCache()->path(), cachesFolder() + "/kobuzorvik");
    cache->setObject("1", JTCacheKeys::kVoiceSetting);
    // Read back at once, on the same thread, without waiting.
    EXPECT_EQ(cache->objectForKey(JTCacheKeys::kVoiceSetting).string(), "1");
}

TEST_F(JTCacheTest, RecordComesBackAsItsClassAfterARestart) {
    JTCache::sharedCache()->setObject(friendList(), JTCacheKeys::kFriendDataKey);
    // Nothing is waited for between the write and this line, so setObject without a closure must
    // have stored the record by the time it returns.
    platform::Runtime::current().clear();  // forget the shared instance, as a new process would

    auto restarted = JTCache::sharedCache();
    auto list = restarted->objectForKey(JTCacheKeys::kFriendDataKey).recordAs<FriendListResponse>();
    ASSERT_NE(list, nullptr);
    // isMemberOfClass accepts the exact class only, not a subclass.
    EXPECT_TRUE(list->isMemberOfClass(FriendListResponse::classInfo()));
    EXPECT_EQ(list->t, "1768442400123");
    ASSERT_EQ(list->dataAr.size(), 2u);
    EXPECT_EQ(list->dataAr[1]->user_id, "20002");
    EXPECT_EQ(list->dataAr[1]->remark, "好友20002");
    EXPECT_EQ(list->dataAr[1]->status, "1");
}

TEST_F(JTCacheTest, MissingAndRemovedKeysReadAsNothing) {
    auto cache = JTCache::initWithName("kobuzorvik");
    EXPECT_FALSE(cache->objectForKey("never stored"));
    EXPECT_FALSE(cache->containsObjectForKey("never stored"));
    // One ordinary key and the token, which are kept in different places: storing null has to
    // remove the value from either one.
    for (const char* key : {JTCacheKeys::kConfigAppHost, JTCacheKeys::kToken}) {
        SCOPED_TRACE(key);
        cache->setObject("value", key);
        EXPECT_TRUE(cache->containsObjectForKey(key));
        cache->setObject(nullptr, key);
        EXPECT_FALSE(cache->containsObjectForKey(key));
        EXPECT_FALSE(cache->objectForKey(key));
    }
}

TEST_F(JTCacheTest, TokenLivesInTheKeychainNeverInCacheFilesNorInLogs) {
    // Starts before the token is stored, so whatever the cache logs while storing it is checked as
    // well.
    kits::testing::LogCapture capture;
    const std::string token = "tkn-5f4dcc3b5aa765d61d8327deb882cf99";
    auto cache = JTCache::sharedCache();
    // Puts at least one real file into the cache, so that the search for the token below has
    // something to look through.
    cache->setObject(friendList(), JTCacheKeys::kFriendDataKey);
    cache->setObject(token, JTCacheKeys::kToken);
    EXPECT_EQ(cache->objectForKey(JTCacheKeys::kToken).string(), token);

    EXPECT_EQ(filesContaining(cachesFolder(), token), std::vector<std::string>{});
    // The token has no file under its key, yet the next check finds the key: the cache looks in
    // the keychain for it.
    EXPECT_FALSE(fs::exists(cache->myCache()->filePathForKey(JTCacheKeys::kToken)));
    EXPECT_TRUE(cache->containsObjectForKey(JTCacheKeys::kToken));

    // Storing the token also registered it with the log redactor, so neither a plain line nor one
    // shaped like a header may show it.
    LOG_INFO("session %s", token.c_str());
    LOG_ERROR("X-Token: %s", token.c_str());
    for (auto& m : capture.messages()) EXPECT_EQ(m.text.find(token), std::string::npos) << m.text;

    // A new process reads it back from the keychain, and registers it again.
    platform::Runtime::current().clear();
    // The cleared redactor no longer knows the token and returns it unchanged. Only reading the
    // token through the cache on the next line registers it again, so the order of these three
    // checks matters.
    EXPECT_EQ(kits::LogRedactor::shared().redact(token), token);
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), token);
    EXPECT_EQ(kits::LogRedactor::shared().redact(token), "<redacted>");

    // An empty token is stored as such.
    JTCache::sharedCache()->setObject("", JTCacheKeys::kToken);
    // An empty string is a value of its own, unlike null, which removes the key.
    EXPECT_TRUE(JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kToken));
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), "");
}

TEST_F(JTCacheTest, ClearingAnotherNamedCacheKeepsTheSessionToken) {
    JTCache::sharedCache()->setObject("tkn-shared", JTCacheKeys::kToken);
    // Keychain entries are kept apart by cache name, so the same key holds one token for each
    // cache, and clearing one cache leaves the other's token alone.
    auto other = JTCache::initWithName("drafts");
    other->setObject("tkn-other", JTCacheKeys::kToken);
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), "tkn-shared");

    other->removeAllObjects();
    EXPECT_FALSE(other->containsObjectForKey(JTCacheKeys::kToken));
    EXPECT_EQ(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string(), "tkn-shared");
}

TEST_F(JTCacheTest, LogoutRemovesExactlyItsFiveKeys) {
    auto cache = JTCache::sharedCache();
    struct Entry {
        std::string key;
        KVObject value;
        bool removedAtLogout;
    };
    // The flag marks the five keys that logout removes. The rest, such as settings, host address,
    // own profile, per-user lists and a video path, must stay. The values mix strings, records and
    // JSON so that removal does not depend on the kind of value.
    const std::vector<Entry> table{
        {JTCacheKeys::kToken, "tkn-logout-1", true},
        {JTCacheKeys::kConfigAppHost, "http://10.0.0.2:8080", false},
        {JTCacheKeys::kVoiceSetting, "0", false},
        {JTCacheKeys::kVibrationSetting, "1", false},
        {JTCacheKeys::kSelfInforDataKey, profile("30001"), false},
        {JTCacheKeys::kConfligforDataKey, JsonValue{{"maxGroup", 500}}, false},
        {JTCacheKeys::kFriendDataKey, friendList(), true},
        {JTCacheKeys::kGruopListDataKey, friendList(), true},
        {JTCacheKeys::kChatMsg, friendList(), true},
        {JTCacheKeys::kTagListDataKey, JsonValue::array({"a"}), true},
        {JTCacheKeys::groupNotiDataKey("30001"), friendList(), false},
        {JTCacheKeys::newFriendListDataKey("30001"), friendList(), false},
        {JTCacheKeys::kGroupMemberList, friendList(), false},
        {"video-file-key-1", "/tmp/KBVideo/1.mp4", false},
    };
    for (auto& e : table) cache->setObject(e.value, e.key);
    cache->removeObjectsForLogout();
    // A second instance with the same name checks the stored state, so a key removed only from the
    // first instance's memory would be caught.
    auto reopened = JTCache::initWithName("kobuzorvik");
    for (auto& e : table) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(cache->containsObjectForKey(e.key), !e.removedAtLogout);
        EXPECT_EQ(reopened->containsObjectForKey(e.key), !e.removedAtLogout);
    }
    auto me = reopened->objectForKey(JTCacheKeys::kSelfInforDataKey).recordAs<Profile>();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->user_id, "30001");
}

TEST_F(JTCacheTest, PerUserKeysDoNotCollide) {
    auto cache = JTCache::sharedCache();
    // Each id is a prefix of the next, so a key that was cut short or matched by prefix would mix
    // the users up. Everything is written before anything is read, so an overwrite shows too.
    for (std::string user : {"1", "12", "123"}) {
        cache->setObject("noti of " + user, JTCacheKeys::groupNotiDataKey(user));
        cache->setObject("friends of " + user, JTCacheKeys::newFriendListDataKey(user));
    }
    for (std::string user : {"1", "12", "123"}) {
        EXPECT_EQ(cache->objectForKey(JTCacheKeys::groupNotiDataKey(user)).string(),
                  "noti of " + user);
        EXPECT_EQ(cache->objectForKey(JTCacheKeys::newFriendListDataKey(user)).string(),
                  "friends of " + user);
    }
    EXPECT_EQ(JTCacheKeys::groupNotiDataKey("12"), "kGroupNotiDataKey12");
    EXPECT_EQ(JTCacheKeys::newFriendListDataKey("12"), "kNewFriendListDataKey12");
}

TEST_F(JTCacheTest, CacheFolderAndFilesArePrivate) {
    // With no mask, the permissions are those the cache asks for. Under a mask of 077, a file
    // created with 0666 would also end up as 0600 and the test would prove nothing. The mask
    // belongs to the whole process, so it is put back right after the writes.
    const mode_t oldMask = ::umask(0);
    auto cache = JTCache::sharedCache();
    cache->setObject(friendList(), JTCacheKeys::kFriendDataKey);
    cache->setObject("1", JTCacheKeys::kVoiceSetting);
    ::umask(oldMask);
    const std::string folder = cachesFolder() + "/kobuzorvik";
    EXPECT_EQ(modeOf(folder), 0700u);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(modeOf(e.path()), 0600u) << e.path();
    }
    // One file for each of the two keys and nothing else in the folder.
    EXPECT_EQ(files, 2u);
}

TEST_F(JTCacheTest, EmptyNameGivesACacheThatDoesNothing) {
    auto cache = JTCache::initWithName("");
    EXPECT_EQ(cache->myCache(), nullptr);
    bool called = false;
    cache->setObject("tkn-never", JTCacheKeys::kToken);
    cache->setObject("v", "k");
    cache->objectForKey("k", [&](const std::string&, KVObject) { called = true; });
    cache->setObject("v", "k", [&] { called = true; });
    cache->removeAllObjectsWithBlock([&] { called = true; });
    // Gives a closure that was wrongly queued the chance to run before the flag is checked.
    platform::testing::runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(cache->containsObjectForKey("k"));
    EXPECT_FALSE(cache->objectForKey(JTCacheKeys::kToken));
    // A token given to the nameless cache must not end up under the shared cache's name.
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kToken));
}

TEST_F(JTCacheTest, ClosureFormsAnswerOffTheMainThread) {
    auto cache = JTCache::sharedCache();
    std::vector<std::string> events;
    std::mutex mutex;
    // The closures run on another thread, so the list is guarded by a mutex. Any call on the main
    // thread adds " on main" to its text and so breaks the comparison below.
    auto note = [&](const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e + (platform::isMainThread() ? " on main" : ""));
    };
    cache->setObject("tkn-closure", JTCacheKeys::kToken, [&] { note("set token"); });
    cache->objectForKey(JTCacheKeys::kToken, [&](const std::string& key, KVObject v) {
        note(key + "=" + v.string().value_or("?"));
    });
    cache->setObject(friendList(), JTCacheKeys::kFriendDataKey, [&] { note("set list"); });
    cache->containsObjectForKey(JTCacheKeys::kFriendDataKey, [&](const std::string&, bool found) {
        note(found ? "has list" : "no list");
    });
    cache->removeObjectForKey(JTCacheKeys::kToken,
                              [&](const std::string& key) { note("removed " + key); });
    cache->containsObjectForKey(JTCacheKeys::kToken, [&](const std::string&, bool found) {
        note(found ? "has token" : "no token");
    });
    // The closures hold references to locals of this test, so they must all have run before the
    // list is read. Their order must be the order of the calls, even though token and file
    // operations alternate.
    platform::testing::runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"set token", "token=tkn-closure", "set list",
                                                "has list", "removed token", "no token"}));

    std::vector<std::pair<int, int>> progress;
    // Stays without a value if the end closure is not called, which differs from a reported "no
    // error".
    std::optional<bool> end;
    cache->setObject("1", JTCacheKeys::kVoiceSetting);
    cache->setObject("tkn-2", JTCacheKeys::kToken);
    // Three values are stored at this point: the friend list from above, the voice setting and the
    // token. The progress counts to 2, for the two with cache files; the token is removed as well
    // but not counted.
    cache->removeAllObjectsWithProgressBlock(
        [&](int removed, int total) { progress.emplace_back(removed, total); },
        [&](bool error) { end = error; });
    platform::testing::runUntilIdle();
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(end, false);
    EXPECT_FALSE(cache->containsObjectForKey(JTCacheKeys::kToken));
    EXPECT_FALSE(cache->containsObjectForKey(JTCacheKeys::kFriendDataKey));
}

}  // namespace
