/*
 * Checks a key-value store that keeps its values both in memory and in files, mostly by writing
 * through one store and reading through a second one of the same name, whose memory starts empty
 * so that the answer has to come from disk. Two small reflected classes serve as the stored
 * records, and SetUp registers them before a test body runs. Other tests cover file modes, damaged
 * files, failed writes, the closure forms and several threads sharing one store. What closures
 * report is looked at after runUntilIdle has drained the queued work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "Core/Archive.h"
#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/KeyValueStore.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

using kits::KeyValueStore;
using kits::KVObject;

class Member : public NSObject {
    PF_CLASS(Member, NSObject)
  public:
    std::string user_id;
    std::string nickname;
    PF_FIELDS(Member, (user_id)(nickname))
};

// Mixes a string, an integer, an optional and a vector of references to another record class, so
// one stored value takes all these field kinds through the archive, nested records included.
class MemberList : public NSObject {
    PF_CLASS(MemberList, NSObject)
  public:
    std::string t;
    int64_t count = 0;
    std::optional<double> score;
    std::vector<Ref<Member>> dataAr;
    PF_FIELDS(MemberList, (t)(count)(score)(dataAr))
};

// Handed to addClassRegistrar in SetUp. Without it the record tests could not get their objects
// back: a record of an unregistered class reads as no value, as the "unknown class" case shows.
void registerStoreClasses() {
    PF_REGISTER_CLASS(Member);
    PF_REGISTER_CLASS(MemberList);
}

// Builds a new but equal list on each call, so a test can store one and compare what comes back
// with another, without the two sharing objects.
Ref<MemberList> sampleList() {
    auto list = alloc<MemberList>();
    list->t = "1768442400000";
    list->count = 2;
    list->score = 0.5;
    // One nickname is outside ASCII and the other contains quotation marks. Both pairs deduce to
    // const char* members, which gives the braced list a single element type.
    for (auto [id, name] : {std::pair{"10001", "小明"}, std::pair{"10002", "Ann \"A\""}}) {
        auto m = alloc<Member>();
        m->user_id = id;
        m->nickname = name;
        list->dataAr.push_back(m);
    }
    return list;
}

// Keeps just the permission bits, so a folder compares directly with 0700. A path that cannot be
// examined gives 0, which matches none of the expected modes, so a missing file fails the check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Replaces the whole content, byte for byte. The temporary stream closes at the end of the
// statement, so the data is in the file before the caller opens a store on it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class KeyValueStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::addClassRegistrar(&registerStoreClasses);
        platform::registerAllClasses();
    }
    // As a fixture member it is built before SetUp and destroyed after the locals of the test
    // body, so it outlives the stores the tests create.
    platform::testing::Harness harness;
};

TEST_F(KeyValueStoreTest, JsonValuesRoundTripAcrossAReopen) {
    // False, the empty text and the empty key are here because they are real data and must not be
    // taken for "no value".
    const std::vector<std::pair<std::string, JsonValue>> cases{
        {"text", "1"},
        {"chinese", "你好，世界"},
        {"not utf-8", std::string("\xff\xfe raw", 6)},
        {"number", 42},
        {"double", 0.1},
        {"bool", false},
        {"empty text", ""},
        {"dict", JsonValue::parse(R"({"z":1,"a":[true,null,"x"],"m":{}})")},
        {"", "an empty key is a key"},
    };
    {
        // The inner scope ends this store before the second one opens, so the reads below cannot
        // be served from its memory.
        KeyValueStore store("kvtest");
        for (auto& [key, value] : cases) store.setObject(value, key);
        for (auto& [key, value] : cases) EXPECT_EQ(store.objectForKey(key).json(), value) << key;
    }
    KeyValueStore reopened("kvtest");
    for (auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        // Asked before the value is fetched, while the reopened store has nothing in memory for
        // this key.
        EXPECT_TRUE(reopened.containsObjectForKey(key));
        const auto got = reopened.objectForKey(key);
        EXPECT_FALSE(got.isRecord());
        EXPECT_EQ(got.json(), value);
        // By default dump throws on bytes that are not UTF-8, which would end the test at the 0xff
        // 0xfe case; the replace handler lets that value be compared too.
        const auto text = [](const JsonValue& v) {
            return v.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
        };
        // For the "dict" case, z has to come out before a again.
        EXPECT_EQ(text(got.json()), text(value));  // key order kept
    }
    EXPECT_FALSE(reopened.objectForKey("never stored"));
}

TEST_F(KeyValueStoreTest, RecordComesBackAsTheSameClassAcrossAReopen) {
    // The temporary store is gone at the end of this statement, so the record below is decoded
    // from its file.
    KeyValueStore("kvtest").setObject(sampleList(), "kFriendDataKey");
    KeyValueStore reopened("kvtest");
    const auto value = reopened.objectForKey("kFriendDataKey");
    ASSERT_TRUE(value.isRecord());
    EXPECT_TRUE(value.record()->isMemberOfClass(MemberList::classInfo()));
    auto list = value.recordAs<MemberList>();
    ASSERT_NE(list, nullptr);
    const auto expected = sampleList();
    EXPECT_EQ(list->t, expected->t);
    EXPECT_EQ(list->count, expected->count);
    EXPECT_EQ(list->score, expected->score);
    // Has to be an ASSERT: the loop indexes two elements and would read past the end of a shorter
    // list.
    ASSERT_EQ(list->dataAr.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(list->dataAr[i], nullptr);
        EXPECT_EQ(list->dataAr[i]->user_id, expected->dataAr[i]->user_id);
        EXPECT_EQ(list->dataAr[i]->nickname, expected->dataAr[i]->nickname);
    }
}

TEST_F(KeyValueStoreTest, AnEmptyValueRemovesTheKeyFromMemoryAndDisk) {
    // Four ways to pass nothing. Storing any of them has to act as a removal, not leave an empty
    // entry behind.
    const std::vector<std::pair<const char*, KVObject>> empties{
        {"nullptr", KVObject(nullptr)},
        {"null json", KVObject(JsonValue())},
        {"null record", KVObject(Ref<MemberList>())},
        {"default", KVObject()},
    };
    KeyValueStore store("kvtest");
    for (auto& [name, empty] : empties) {
        SCOPED_TRACE(name);
        // Puts a value back on each turn, so that every kind of empty value has something to
        // remove.
        store.setObject("v", "k");
        ASSERT_TRUE(store.containsObjectForKey("k"));
        store.setObject(empty, "k");
        EXPECT_FALSE(store.containsObjectForKey("k"));
        EXPECT_FALSE(store.objectForKey("k"));
        // A new store has no memory of the key, so this shows that the file is gone as well.
        EXPECT_FALSE(KeyValueStore("kvtest").containsObjectForKey("k"));
    }
    store.setObject("v", "k");
    store.removeObjectForKey("k");
    EXPECT_FALSE(KeyValueStore("kvtest").containsObjectForKey("k"));
}

TEST_F(KeyValueStoreTest, FolderAndFilesArePrivateAndNamedByTheKeysDigest) {
    // With the mask cleared, the modes seen below are the ones the store asked for. Under a mask
    // of 077 even a careless 0666 would come out as 0600 and the test would pass. The mask belongs
    // to the whole process, so it is put back afterwards.
    const mode_t oldMask = ::umask(0);
    KeyValueStore store("kvtest");
    store.setObject("secretish", "a");
    store.setObject(sampleList(), "b");
    ::umask(oldMask);
    const std::string folder = NSHomeDirectory() + "/Library/Caches/kvtest";
    EXPECT_EQ(store.path(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    // md5("a")
    EXPECT_EQ(store.filePathForKey("a"), folder + "/0cc175b9c0f1b6a831c399e269772661");
    // Key "a" holds JSON and "b" a record; both kinds of value have to end up readable by the
    // owner alone.
    EXPECT_EQ(modeOf(store.filePathForKey("a")), 0600u);
    EXPECT_EQ(modeOf(store.filePathForKey("b")), 0600u);
}

TEST_F(KeyValueStoreTest, CorruptOrUnreadableFilesReadAsNoValue) {
    KeyValueStore("kvtest").setObject("seed", "seed");  // makes the folder
    // Used for its paths alone. The reads go through new stores, which hold nothing in memory.
    KeyValueStore probe("kvtest");
    // The label is also the key, so each case damages a file of its own.
    const std::vector<std::pair<const char*, std::string>> corrupt{
        {"empty file", ""},
        {"garbage", "\x01\x02garbage\xff"},
        {"json text", R"({"json":"x"})"},
        {"truncated", std::string("\xa1\x64json\x78\x10short", 12)},
        // {"json": [[[…]]]} 100,000 levels deep: refused, never recursed into.
        {"nested 100,000 deep", std::string("\xa1\x64json") + std::string(100000, '\x81') + "\xf6"},
    };
    for (auto& [name, bytes] : corrupt) {
        SCOPED_TRACE(name);
        writeBytes(probe.filePathForKey(name), bytes);
        // Each question gets its own store, so neither answer can rest on something the other
        // lookup left in memory.
        EXPECT_FALSE(KeyValueStore("kvtest").objectForKey(name));
        EXPECT_FALSE(KeyValueStore("kvtest").containsObjectForKey(name));
    }
    // A well-formed archive of a class nobody registered.
    writeBytes(probe.filePathForKey("unknown class"), [] {
        // These bytes are valid CBOR, so it is the class lookup that has to refuse them, not the
        // parser.
        auto v = JsonValue::to_cbor(JsonValue{{"record", {{"$class", "NoSuchRecord"}, {"x", 1}}}});
        return std::string(v.begin(), v.end());
    }());
    EXPECT_FALSE(KeyValueStore("kvtest").objectForKey("unknown class"));
    // A folder where the file should be.
    ASSERT_EQ(::mkdir(probe.filePathForKey("dir").c_str(), 0700), 0);
    // Something does exist at this path, so a mere existence check would not be enough to give the
    // right answer.
    EXPECT_FALSE(KeyValueStore("kvtest").objectForKey("dir"));
}

// When the disk cannot take a value, memory must not pretend it holds one.
TEST_F(KeyValueStoreTest, AFailedWriteLeavesNoValueAndIsLogged) {
    // Must exist before the failing write, or the error would go by unrecorded.
    kits::testing::LogCapture capture;
    const std::string blocked = NSHomeDirectory() + "/Library/Caches/blocked";
    // A plain file takes the place of the store's folder, so the folder cannot be created and the
    // write has to fail.
    writeBytes(blocked, "a file where the folder should be");
    KeyValueStore store("blocked");
    store.setObject("v", "k");
    EXPECT_FALSE(store.containsObjectForKey("k"));
    EXPECT_FALSE(store.objectForKey("k"));
    // Comparing the whole list also shows that the failure is logged once and that the two lookups
    // add no errors of their own.
    EXPECT_EQ(capture.texts(kits::LogFlag::Error),
              std::vector<std::string>{"key-value store 'blocked': a value could not be written"});
}

TEST_F(KeyValueStoreTest, DiskHitIsKeptInMemory) {
    KeyValueStore("kvtest").setObject("v1", "k");
    KeyValueStore store("kvtest");
    EXPECT_EQ(store.objectForKey("k").string(), "v1");
    // With the file deleted behind the store's back, memory is the one place left to answer from.
    // If the unlink failed, the next check would prove nothing, hence the ASSERT.
    ASSERT_EQ(::unlink(store.filePathForKey("k").c_str()), 0);
    EXPECT_EQ(store.objectForKey("k").string(), "v1");  // from memory now
    EXPECT_FALSE(KeyValueStore("kvtest").objectForKey("k"));
}

TEST_F(KeyValueStoreTest, EmptyNameGivesAStoreThatDoesNothing) {
    KeyValueStore store("");
    bool called = false;
    store.setObject("v", "k");
    store.setObject("v", "k", [&] { called = true; });
    store.objectForKey("k", [&](const std::string&, KVObject) { called = true; });
    store.containsObjectForKey("k", [&](const std::string&, bool) { called = true; });
    store.removeObjectForKey("k", [&](const std::string&) { called = true; });
    store.removeAllObjects([&] { called = true; });
    store.removeAllObjects([&](int, int) { called = true; }, [&](bool) { called = true; });
    store.perform([&] { called = true; });
    store.removeObjectForKey("k");
    store.removeAllObjects();
    // Closures may be queued, so the flag means something only after the queue has been drained.
    platform::testing::runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(store.containsObjectForKey("k"));
    EXPECT_FALSE(store.objectForKey("k"));
    EXPECT_EQ(store.path(), "");
    EXPECT_EQ(store.filePathForKey("k"), "");
}

TEST_F(KeyValueStoreTest, ClosureFormsRunInOrderOnTheStoresQueue) {
    auto store = std::make_shared<KeyValueStore>("kvtest");
    std::vector<std::string> events;
    // The closures run on the store's queue, which need not be the test's own thread.
    std::mutex mutex;
    auto note = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(e + "@" + dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL));
    };
    store->setObject("v", "k", [&] { note("set"); });
    store->containsObjectForKey("k", [&](const std::string& key, bool found) {
        note("contains " + key + (found ? " yes" : " no"));
    });
    store->objectForKey(
        "k", [&](const std::string& key, KVObject v) { note("get " + key + " " + *v.string()); });
    store->removeObjectForKey("k", [&](const std::string& key) { note("remove " + key); });
    store->containsObjectForKey(
        "k", [&](const std::string&, bool found) { note(found ? "still" : "gone"); });
    store.reset();  // queued work keeps what it needs alive
    platform::testing::runUntilIdle();
    const std::string q = "@kits.kvstore.kvtest";
    EXPECT_EQ(events, (std::vector<std::string>{"set" + q, "contains k yes" + q, "get k v" + q,
                                                "remove k" + q, "gone" + q}));
}

TEST_F(KeyValueStoreTest, RemoveAllReportsProgressAndEmptiesMemoryAndDisk) {
    KeyValueStore store("kvtest");
    for (auto k : {"a", "b", "c"}) store.setObject(k, k);
    std::vector<std::pair<int, int>> progress;
    // Starts empty, so an end closure that never ran can be told from one that reported no error.
    std::optional<bool> endError;
    store.removeAllObjects([&](int removed, int total) { progress.emplace_back(removed, total); },
                           [&](bool error) { endError = error; });
    platform::testing::runUntilIdle();
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(endError, false);
    for (auto k : {"a", "b", "c"}) {
        EXPECT_FALSE(store.containsObjectForKey(k));
        EXPECT_FALSE(KeyValueStore("kvtest").containsObjectForKey(k));
    }
    store.setObject("x", "x");
    // The form without closures is checked straight away, with no draining, so it has to be
    // finished when it returns.
    store.removeAllObjects();
    EXPECT_FALSE(store.containsObjectForKey("x"));
}

// Readers and writers on a few threads: every read sees a whole value that
// some writer stored, and memory ends up agreeing with the disk.
TEST_F(KeyValueStoreTest, ConcurrentReadersAndWritersStayConsistent) {
    KeyValueStore store("kvtest");
    constexpr int kThreads = 4, kOps = 200, kKeys = 6;
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOps; ++i) {
                // All threads walk over the same six keys. For example, thread 1 at i = 3 gets k4,
                // since 22 % 6 is 4, and writes it, since (3 + 1) % 4 is 0.
                const std::string key = "k" + std::to_string((i * 7 + t) % kKeys);
                switch ((i + t) % 4) {
                    case 0:
                        store.setObject(JsonValue{{"key", key}, {"writer", t}, {"i", i}}, key);
                        break;
                    case 1:
                        if (i % 3 == 0) store.removeObjectForKey(key);
                        break;
                    default: {
                        const auto v = store.objectForKey(key);
                        // Each stored value names its own key, so a value filed under the wrong
                        // key shows up here. No value is a legal answer. The object check comes
                        // first because value() throws on anything else.
                        if (v && (!v.json().is_object() || v.json().value("key", "") != key))
                            ++badReads;
                        store.containsObjectForKey(key);
                    }
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(badReads.load(), 0);
    // Opened after the writers have joined and with empty memory, so it reports what the files
    // hold, to be compared with what the shared store answers.
    KeyValueStore disk("kvtest");
    for (int k = 0; k < kKeys; ++k) {
        const std::string key = "k" + std::to_string(k);
        EXPECT_EQ(store.objectForKey(key).json(), disk.objectForKey(key).json()) << key;
    }
}

}  // namespace
