/*
 * Checks that DiskStore keeps its entries as files in one folder, reads them back, trims them and
 * survives damaged ones. Several tests write through one store and read through another opened on
 * the same folder, so the value has to come from disk. Trimming depends on last use, which is why
 * the tests advance a virtual clock between writes and reads. The closure forms run on the store's
 * own queue, and their test lets that queue drain before it checks the order of events.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sys/stat.h>

#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/DiskStore.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

using kits::DiskStore;
using kits::KVObject;

// Record type for the round trips. A stored record names its class under $class, and the fields
// listed in PF_FIELDS are the ones expected back after a read.
class DiskNote : public NSObject {
    PF_CLASS(DiskNote, NSObject)
  public:
    std::string title;
    int64_t stars = 0;
    PF_FIELDS(DiskNote, (title)(stars))
};

void registerDiskStoreClasses() {
    PF_REGISTER_CLASS(DiskNote);
}

Ref<DiskNote> note(std::string title, int64_t stars) {
    auto n = alloc<DiskNote>();
    n->title = std::move(title);
    n->stars = stars;
    return n;
}

// Returns the permission bits, or 0 when stat fails. ForeignFilesAndFoldersAreNeverTouched takes a
// nonzero result to mean that the path still exists.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Opening a file in a missing folder only sets the stream's failbit and writes nothing, so the
// folder has to exist first.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lets a test build an entry file by hand as CBOR, so that it can get one thing wrong at a time.
std::string cbor(const JsonValue& v) {
    auto bytes = JsonValue::to_cbor(v);
    return std::string(bytes.begin(), bytes.end());
}

class DiskStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class must be registered before a stored record can be turned back into a DiskNote
        // by name.
        platform::addClassRegistrar(&registerDiskStoreClasses);
        platform::registerAllClasses();
    }
    std::string folder() const { return NSHomeDirectory() + "/Library/Caches/disk-test"; }
    // Keys stored one virtual second apart, so their last use differs.
    void fill(DiskStore& store, std::initializer_list<const char*> keys) {
        for (auto* k : keys) {
            store.setObject(std::string(k) + "-value", k);
            platform::testing::advance(1);
        }
    }
    std::vector<std::string> present(DiskStore& store, std::initializer_list<const char*> keys) {
        std::vector<std::string> out;
        for (auto* k : keys)
            if (store.containsObjectForKey(k)) out.push_back(k);
        return out;
    }
    platform::testing::Harness harness;
};

TEST_F(DiskStoreTest, ValuesRoundTripAcrossAReopenInPrivateFiles) {
    const std::vector<std::pair<std::string, JsonValue>> cases{{"text", "1"},
                                                               {"chinese", "好友"},
                                                               {"number", 42},
                                                               {"array", {1, "a"}},
                                                               {"dict", {{"k", "v"}}}};
    {
        DiskStore store(folder());
        for (auto& [key, value] : cases) store.setObject(KVObject(value), key);
        store.setObject(note("hello", 3), "record");
    }
    // The first store is gone by now, so these values come from the files.
    DiskStore store(folder());
    for (auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.objectForKey(key).json(), value);
        EXPECT_EQ(modeOf(store.filePathForKey(key)), 0600u);
    }
    auto record = store.objectForKey("record").recordAs<DiskNote>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title, "hello");
    EXPECT_EQ(record->stars, 3);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(store.totalCount(), int64_t(cases.size() + 1));

    store.setObject(nullptr, "text");  // nothing removes the key
    EXPECT_FALSE(store.containsObjectForKey("text"));
    EXPECT_FALSE(store.objectForKey("never stored"));
    store.removeObjectForKey("number");
    store.removeAllObjects();
    EXPECT_EQ(store.totalCount(), 0);
    EXPECT_FALSE(store.objectForKey("record"));
}

TEST_F(DiskStoreTest, CorruptFilesReadAsNoValue) {
    DiskStore store(folder());
    store.setObject("seed", "seed");  // makes the folder
    const std::vector<std::pair<const char*, std::string>> corrupt{
        {"empty file", ""},
        {"garbage", "\x01\x02garbage\xff"},
        {"json text", R"({"json":"x"})"},
        {"truncated", std::string("\xa1\x64json\x78\x10short", 12)},
        {"extended data on a json value",
         cbor(JsonValue{{"json", "x"}, {"ext", JsonValue::binary({1, 2})}})},
        {"extended data that is not bytes",
         cbor(JsonValue{{"record", {{"$class", "DiskNote"}}}, {"ext", "text"}})},
        {"unknown class", cbor(JsonValue{{"record", {{"$class", "NoSuchRecord"}}}})},
        {"extra member", cbor(JsonValue{{"json", "x"}, {"other", 1}})},
        // {"json": [[[…]]]} 100,000 levels deep: refused, never recursed into.
        {"nested 100,000 deep", std::string("\xa1\x64json") + std::string(100000, '\x81') + "\xf6"},
    };
    for (auto& [name, bytes] : corrupt) {
        SCOPED_TRACE(name);
        writeBytes(store.filePathForKey(name), bytes);
        // Opening a new store for each read means that no value held in memory can hide the
        // corrupt file.
        EXPECT_FALSE(DiskStore(folder()).objectForKey(name));
        EXPECT_FALSE(DiskStore(folder()).containsObjectForKey(name));
    }
    // A folder where the entry file should be must also read as no value, and the valid seed
    // beside it must still load.
    ASSERT_EQ(::mkdir(store.filePathForKey("dir").c_str(), 0700), 0);
    EXPECT_FALSE(store.objectForKey("dir"));
    EXPECT_EQ(store.objectForKey("seed").string(), "seed");
}

// Real values are a few levels deep; one nested hundreds of levels still
// round-trips, only what passes the reader's limit is refused.
TEST_F(DiskStoreTest, DeepButBoundedValuesRoundTrip) {
    JsonValue deep = "leaf";
    // Wraps the leaf in 500 arrays, which the reader must accept, unlike the 100,000 levels of the
    // corrupt case.
    for (int i = 0; i < 500; ++i) deep = JsonValue::array({deep});
    DiskStore(folder()).setObject(KVObject(deep), "deep");
    KVObject back = DiskStore(folder()).objectForKey("deep");
    ASSERT_TRUE(back);
    EXPECT_EQ(back.json(), deep);
}

TEST_F(DiskStoreTest, AFailedWriteLeavesNoValueAndIsLogged) {
    kits::testing::LogCapture capture;
    const std::string blocked = NSHomeDirectory() + "/Library/Caches/blocked";
    ::mkdir((NSHomeDirectory() + "/Library").c_str(), 0700);
    ::mkdir((NSHomeDirectory() + "/Library/Caches").c_str(), 0700);
    // A regular file at the folder's path makes it impossible to create the folder or anything
    // below it.
    writeBytes(blocked, "a file where the folder should be");
    DiskStore store(blocked);
    store.setObject("v", "k");
    EXPECT_FALSE(store.containsObjectForKey("k"));
    EXPECT_EQ(capture.texts(kits::LogFlag::Error),
              std::vector<std::string>{"disk store: a value could not be written"});
}

TEST_F(DiskStoreTest, ExtendedDataTravelsWithARecord) {
    // The literal is split after \xff because the e of extra is a hex digit and would be read as
    // part of the escape. The length of 7 keeps the leading NUL.
    const std::string kExtra(
        "\0\xff"
        "extra",
        7);
    DiskStore store(folder());
    auto value = KVObject(note("with extra", 1));
    EXPECT_EQ(DiskStore::extendedData(value), std::nullopt);
    DiskStore::setExtendedData(NSData::fromString(kExtra), value);
    store.setObject(value, "k");
    store.setObject(note("plain", 2), "plain");

    auto back = DiskStore(folder()).objectForKey("k");
    ASSERT_TRUE(back.isRecord());
    // A different object shows that the record was rebuilt from the file, and that its extended
    // data came from there too.
    EXPECT_NE(back.record(), value.record());
    auto ext = DiskStore::extendedData(back);
    ASSERT_TRUE(ext.has_value());
    EXPECT_EQ(ext->toString(), NSData::fromString(kExtra).toString());
    EXPECT_EQ(DiskStore::extendedData(DiskStore(folder()).objectForKey("plain")), std::nullopt);

    // Detached, the next write stores none.
    DiskStore::setExtendedData(std::nullopt, back);
    store.setObject(back, "k");
    EXPECT_EQ(DiskStore::extendedData(DiskStore(folder()).objectForKey("k")), std::nullopt);
    // A JSON value has nothing to carry it.
    KVObject text("t");
    DiskStore::setExtendedData(NSData::fromString("x"), text);
    EXPECT_EQ(DiskStore::extendedData(text), std::nullopt);
}

// Trimming removes the least recently used first; a read counts as a use.
TEST_F(DiskStoreTest, TrimToCountAndCostDropTheLeastRecentlyUsed) {
    DiskStore store(folder());
    fill(store, {"a", "b", "c", "d"});  // same size each
    // Keys and values have equal lengths, so the entries cost the same; the check on 4 * each
    // shows that the division left no remainder.
    const int64_t each = store.totalCost() / 4;
    ASSERT_GT(each, 0);
    EXPECT_EQ(store.totalCost(), 4 * each);
    ASSERT_TRUE(store.objectForKey("a"));  // a is now the most recent
    platform::testing::advance(1);

    struct Case {
        const char* name;
        std::function<void(DiskStore&)> trim;
        std::vector<std::string> left;
    };
    // The cases run on one store and build on each other. Reading a made the order b, c, d, a,
    // oldest first. trimToCount(3) drops b. trimToCost(2 * each + 1) then finds three entries and
    // drops c, since two fit in the limit.
    const std::vector<Case> cases{
        {"count above size", [](DiskStore& s) { s.trimToCount(9); }, {"a", "b", "c", "d"}},
        {"count 3", [](DiskStore& s) { s.trimToCount(3); }, {"a", "c", "d"}},
        {"cost of two and a bit",
         [&](DiskStore& s) { s.trimToCost(uint64_t(2 * each + 1)); },
         {"a", "d"}},
        {"cost 0 empties", [](DiskStore& s) { s.trimToCost(0); }, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.trim(store);
        EXPECT_EQ(present(store, {"a", "b", "c", "d"}), c.left);
    }
    // Starts again from an empty store to show that a count of 0 removes the last entry as well.
    fill(store, {"x"});
    store.trimToCount(0);
    EXPECT_EQ(store.totalCount(), 0);
}

TEST_F(DiskStoreTest, TrimToAgeRemovesWhatWasLastUsedTooLongAgo) {
    DiskStore store(folder());
    fill(store, {"old", "mid", "new"});  // used at t0, t0+1, t0+2
    platform::testing::advance(10);      // now t0+13
    store.objectForKey("old");           // old is used again at t0+13
    platform::testing::advance(1);       // now t0+14: ages old 1, mid 13, new 12
    // Only mid is over the limit: 13 is more than 12.5, while new at 12 and old at 1 stay. Without
    // the read above, old would be 14 seconds old and go too.
    store.trimToAge(12.5);
    EXPECT_EQ(present(store, {"old", "mid", "new"}), (std::vector<std::string>{"old", "new"}));
    store.trimToAge(12);  // exactly at the limit stays
    EXPECT_EQ(present(store, {"old", "mid", "new"}), (std::vector<std::string>{"old", "new"}));
    store.trimToAge(0);
    EXPECT_EQ(store.totalCount(), 0);
}

// The folder may be shared (the caches folder itself): only entry files go.
TEST_F(DiskStoreTest, ForeignFilesAndFoldersAreNeverTouched) {
    DiskStore store(folder());
    fill(store, {"a", "b"});
    writeBytes(folder() + "/notes.txt", "keep");
    ASSERT_EQ(::mkdir((folder() + "/0123456789abcdef0123456789abcdef").c_str(), 0700), 0);
    // The text file and the folder with a 32-digit hex name are not counted as entries.
    EXPECT_EQ(store.totalCount(), 2);
    // b was stored later, so this removes a; trimToAge(0) then removes b, which is a second old.
    // removeAllObjects is left with only the foreign items in the folder.
    store.trimToCount(1);
    store.trimToAge(0);
    store.removeAllObjects();
    EXPECT_EQ(store.totalCount(), 0);
    EXPECT_NE(modeOf(folder() + "/notes.txt"), 0u);
    EXPECT_NE(modeOf(folder() + "/0123456789abcdef0123456789abcdef"), 0u);
}

// The calls are queued from the test thread without waiting for one another, and the single
// expected list fixes both their order and the queue that each closure ran on.
TEST_F(DiskStoreTest, ClosureFormsRunInOrderOnTheStoresQueue) {
    auto store = std::make_shared<DiskStore>(folder());
    std::vector<std::string> events;
    std::mutex mutex;
    auto add = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(e + "@" + dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL));
    };
    store->setObject("1", "a", [&] { add("set a"); });
    store->setObject("2", "b", [&] { add("set b"); });
    store->totalCount([&](int64_t n) { add("count " + std::to_string(n)); });
    store->containsObjectForKey(
        "a", [&](const std::string& k, bool f) { add("contains " + k + (f ? " yes" : " no")); });
    store->objectForKey(
        "b", [&](const std::string& k, KVObject v) { add("get " + k + " " + *v.string()); });
    store->trimToCount(1, [&] { add("trim count"); });
    store->totalCount([&](int64_t n) { add("count " + std::to_string(n)); });
    // One entry is left and it is larger than 1 byte, so this trim empties the store and the next
    // cost is 0.
    store->trimToCost(1, [&] { add("trim cost"); });
    store->totalCost([&](int64_t n) { add("cost " + std::to_string(n)); });
    store->setObject("3", "c", [&] { add("set c"); });
    store->trimToAge(0, [&] { add("trim age"); });
    store->removeObjectForKey("c", [&](const std::string& k) { add("remove " + k); });
    store->removeAllObjects([&] { add("remove all"); });
    store.reset();  // queued work keeps what it needs alive
    platform::testing::runUntilIdle();
    const std::string q = "@kits.diskstore";
    EXPECT_EQ(events,
              (std::vector<std::string>{"set a" + q, "set b" + q, "count 2" + q,
                                        "contains a yes" + q, "get b 2" + q, "trim count" + q,
                                        "count 1" + q, "trim cost" + q, "cost 0" + q, "set c" + q,
                                        "trim age" + q, "remove c" + q, "remove all" + q}));
}

TEST_F(DiskStoreTest, EmptyPathGivesAStoreThatDoesNothing) {
    DiskStore store("");
    // Must stay false through runUntilIdle: with an empty path the closures are dropped, not
    // called with a default result, so a caller must not wait for one.
    bool called = false;
    store.setObject("v", "k");
    store.setObject("v", "k", [&] { called = true; });
    store.totalCount([&](int64_t) { called = true; });
    store.trimToAge(1, [&] { called = true; });
    store.perform([&] { called = true; });
    store.trimToCount(0);
    platform::testing::runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(store.objectForKey("k"));
    EXPECT_EQ(store.totalCount(), 0);
    EXPECT_EQ(store.totalCost(), 0);
    EXPECT_EQ(store.path(), "");
}

}  // namespace
