// Memory the app's database connections hold for the schema of a large
// history: a store file of <rooms> chat rooms (a conversation row and a
// message table each, written by the store as it is today), opened as the
// app opens it after launch — the process-wide store and the history
// search's read-only connection — each with its schema read. The figure is
// SQLite's own (SQLITE_DBSTATUS_SCHEMA_USED) summed over both connections,
// printed with the share of each as min / median / max over the rounds
// (PC_SCHEMA_ROUNDS, default 3). Target at 10,000 rooms: 40 MB in all.
// Beside it, the floor: a bare SQLite connection reading the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

using chat::store::BGStore;
using chat::store::BGWriteMode;

constexpr const char* kAccount = "M000000004";

int rounds() {
    const char* r = std::getenv("PC_SCHEMA_ROUNDS");
    return r ? std::max(3, std::atoi(r)) : 3;
}

double mb(int64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// min / median / max of `v` (at least one value).
std::string spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", v.front(), v[v.size() / 2], v.back());
    return text;
}

void writeRooms(int rooms) {
    KBMSGConversation::declareStoreLayout();
    auto store = BGStore::open(BGStore::defaultPath());
    if (!store) std::abort();
    std::vector<Ref<NSObject>> conversations;
    for (int i = 0; i < rooms; ++i) {
        const std::string room = std::to_string(20000000 + i);
        auto m = alloc<KBMsgListItemModel>();
        m->msg_id = std::to_string(1000 + i);
        m->chatroom = room;
        m->sender = "10000002";
        m->msg_type = "msg";
        m->msg = "消息 " + std::to_string(i);
        m->time = 4102444800000.0 + i;
        store->writeAll("BG_" + room, {m}, BGWriteMode::Insert);
        auto c = alloc<KBMSGConversation>();
        c->chatroom = room;
        c->conversationType = 2;
        c->msg = m->msg;
        c->time = m->time;
        c->loginState = kAccount;
        conversations.push_back(c);
    }
    store->writeAll(kAccount, conversations, BGWriteMode::InsertOrUpdate);
}

int64_t bareSchemaBytes(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t bytes = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) ==
            SQLITE_OK) {
        int current = 0, highwater = 0;
        if (sqlite3_db_status(db, SQLITE_DBSTATUS_SCHEMA_USED, &current, &highwater, 0) ==
            SQLITE_OK)
            bytes = current;
    }
    sqlite3_close(db);
    return bytes;
}

void BM_SchemaMemoryOfAllConnections(benchmark::State& state) {
    const int rooms = int(state.range(0));
    platform::testing::Harness harness;
    writeRooms(rooms);
    const std::string path = BGStore::defaultPath();
    std::vector<double> total, store, reader, bare;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            // As after a launch: the process-wide store opened in the
            // background, the search's reader warmed up beside it.
            BGStore::closeShared();
            std::shared_ptr<BGStore> main;
            BGStore::whenShared([&](std::shared_ptr<BGStore> s) { main = std::move(s); });
            if (!platform::testing::waitFor([&] { return main != nullptr; }, 600)) std::abort();
            auto search = BGStore::openForReading(path);
            if (!search) std::abort();
            bool warm = false;
            search->warmUpAsync([&] { warm = true; });
            if (!platform::testing::waitFor([&] { return warm; }, 600)) std::abort();
            main->tableExists(kAccount);  // the main connection's schema is read too
            const int64_t a = main->schemaMemoryUsed();
            const int64_t b = search->schemaMemoryUsed();
            const int64_t floor = bareSchemaBytes(path);
            if (a < 0 || b < 0 || floor < 0) std::abort();
            store.push_back(mb(a));
            reader.push_back(mb(b));
            total.push_back(mb(a + b));
            bare.push_back(mb(floor));
        }
    }
    BGStore::closeShared();
    std::vector<double> sorted = total;
    std::sort(sorted.begin(), sorted.end());
    state.counters["schema_MB"] = sorted[sorted.size() / 2];
    std::printf(
        "rooms %d: schema memory of all connections %s MB (store %s, search reader %s); "
        "one bare connection %s MB; ratio to two bare connections %.2f\n",
        rooms, spread(total).c_str(), spread(store).c_str(), spread(reader).c_str(),
        spread(bare).c_str(), total.front() / (2 * bare.front()));
}
BENCHMARK(BM_SchemaMemoryOfAllConnections)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
