// The message store of a chat room.
//  - Receive path: a push frame's JSON text parsed into the wire record,
//    converted to its display message, stored with insertMessage and copied
//    into the conversation; beside a bare SQLite loop that inserts the same
//    rows into the same file through one statement prepared once, each row
//    in its own transaction, as the engine stores each frame. Both are timed
//    by wall clock around each frame (the store works on its own queue) and
//    run in turns, several rounds, so drift of the machine hits both alike.
//    Target: the engine keeps at least 0.8 of the bare loop's rate
//    (ReceiveRatio prints engine / bare of each round and the best).
//  - Receive burst: the same frames arriving faster than they are stored,
//    each stored with insertMessageAsync, which lets the writes that queue
//    up share one transaction; timed from the first frame to the last
//    answer. Set beside the bare per-row loop above and beside a bare loop
//    that commits every 256 rows, the most a burst shares.
//  - Paging: the latest page and a page deep in history of a room of
//    100,000 messages (target under 1 ms each).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

using chat::store::BGStore;
using chat::store::BGWriteMode;
using Clock = std::chrono::steady_clock;

constexpr const char* kRoom = "1000000110000002";
constexpr const char* kBigRoom = "1000000110000003";
constexpr int64_t kBigRoomRows = 100000;

// One sandbox for the whole run: main thread, temporary home, database.
void ensureEnvironment() {
    static platform::testing::Harness harness;
    static bool signedIn = [] {
        RXLogonSingleton::shared()->setToken(std::string("bench-token"));
        RXLogonSingleton::shared()->setZv_id(std::string("10000001"));
        return true;
    }();
    (void)signedIn;
}

std::string frameText(int64_t id) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"p":"msgSend","msg_id":"%lld","sender":"10000002","chatroom":"%s",)"
                  R"("msg_type":"msg","msg":"hello there, message number %lld",)"
                  R"("time":%lld,"t":%lld,"uuid":"ios%s%lld","name":"Bob","role":"",)"
                  R"("ref_g":"","at_uids":[],"del":"","del_by":""})",
                  static_cast<long long>(id), kRoom, static_cast<long long>(id),
                  static_cast<long long>(1767225600000 + id),
                  static_cast<long long>(1767225600000 + id), kRoom, static_cast<long long>(id));
    return buf;
}

double gEngineRate = 0;
double gBareRate = 0;
std::vector<double> gRatios;  // engine / bare, one per round
int64_t gNextId = 1;

void BM_ReceivePath(benchmark::State& state) {
    ensureEnvironment();
    auto conv = alloc<KBMSGConversation>();
    conv->chatroom = kRoom;
    conv->conversationType = 1;
    KBChatRoomInfo room{kRoom, 1};
    int64_t frames = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        std::string text = frameText(gNextId++);
        auto start = Clock::now();
        auto record = KBMsgListItemModel::configJson(text);
        auto shown = KBChatinfoData::cofigMessageForModel(*record, room);
        bool stored = conv->insertMessage(*record);
        if (stored) {
            conv->msg_id = record->msg_id;
            conv->sender = record->sender;
            conv->msg = record->msg;
            conv->time = record->time;
            conv->msg_type = record->msg_type;
            conv->name = record->name;
            conv->uuid = record->uuid;
        }
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(shown);
        ++frames;
        if (!stored) state.SkipWithError("insert refused");
    }
    gEngineRate = double(frames) / std::chrono::duration<double>(spent).count();
    state.counters["frames_per_s"] = gEngineRate;  // wall clock: the store works on its own queue
}

// The store's share of the receive path: insertMessage of parsed records.
void BM_InsertMessageOnly(benchmark::State& state) {
    ensureEnvironment();
    auto conv = alloc<KBMSGConversation>();
    conv->chatroom = kRoom;
    int64_t frames = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        auto record = KBMsgListItemModel::configJson(frameText(gNextId++));
        auto start = Clock::now();
        bool stored = conv->insertMessage(*record);
        spent += Clock::now() - start;
        ++frames;
        if (!stored) state.SkipWithError("insert refused");
    }
    state.counters["rows_per_s"] = double(frames) / std::chrono::duration<double>(spent).count();
}

// A table of the receive path's shape in the store's own file, with the
// same INSERT the store runs, prepared once, as any careful hand-written
// loop would: the limit the engine is held against. Dropped at the end.
class BareTable {
  public:
    BareTable(benchmark::State& state, std::string name) : name_(std::move(name)) {
        ensureEnvironment();
        if (sqlite3_open(BGStore::defaultPath().c_str(), &db_) != SQLITE_OK) {
            state.SkipWithError("open");
            return;
        }
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     nullptr);
        const std::string create =
            "CREATE TABLE IF NOT EXISTS " + name_ +
            " (BG_bg_id integer, BG_bg_createTime text, "
            "BG_bg_updateTime text, BG_msg_id text unique, BG_sender text, BG_msg text, "
            "BG_del_by text, BG_del text, BG_time real, BG_ref_g text, BG_at_uids text, "
            "BG_name text, BG_uuid text, BG_role text, BG_msg_type text, BG_p text, "
            "BG_chatroom text, BG_api text, BG_isDel text, BG_state text, BG_d text, "
            "BG_temptimestr text, BG_t text, BG_allItems text, BG_description text, "
            "primary key(BG_msg_id, BG_chatroom))";
        sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
        const std::string insert =
            "INSERT INTO " + name_ +
            " (BG_bg_id, BG_bg_createTime, BG_bg_updateTime, BG_msg_id, "
            "BG_sender, BG_msg, BG_time, BG_at_uids, BG_name, BG_uuid, BG_msg_type, BG_p, "
            "BG_chatroom, BG_t) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            state.SkipWithError("prepare");
            insert_ = nullptr;
        }
    }
    ~BareTable() {
        sqlite3_finalize(insert_);
        if (db_) {
            sqlite3_exec(db_, ("DROP TABLE " + name_).c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        }
    }
    BareTable(const BareTable&) = delete;
    BareTable& operator=(const BareTable&) = delete;

    bool ready() const { return insert_ != nullptr; }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // Writes the row the receive path writes for message `id`.
    bool insertRow(int64_t id) {
        const std::string msgId = std::to_string(id);
        const std::string msg = "hello there, message number " + msgId;
        const std::string uuid = std::string("ios") + kRoom + msgId;
        const double time = 1767225600000.0 + double(id);
        const std::string t = std::to_string(int64_t(time));
        sqlite3_reset(insert_);
        // The strings outlive the step below, so SQLite need not copy them.
        auto text = [&](int i, const std::string& v) {
            sqlite3_bind_text(insert_, i, v.data(), int(v.size()), SQLITE_STATIC);
        };
        sqlite3_bind_int64(insert_, 1, id);
        text(2, "2026-01-01 08:00:00.000");
        text(3, "2026-01-01 08:00:00.000");
        text(4, msgId);
        text(5, "10000002");
        text(6, msg);
        sqlite3_bind_double(insert_, 7, time);
        text(8, "[]");
        text(9, "Bob");
        text(10, uuid);
        text(11, "msg");
        text(12, "msgSend");
        text(13, kRoom);
        text(14, t);
        return sqlite3_step(insert_) == SQLITE_DONE;
    }

  private:
    std::string name_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// The same rows as the receive path writes, one transaction each.
void BM_BareSqliteInsert(benchmark::State& state) {
    BareTable table(state, "bare_room");
    if (!table.ready()) return;
    int64_t frames = 0;
    int64_t id = 1;
    Clock::duration spent{};
    for (auto _ : state) {
        auto start = Clock::now();
        table.exec("BEGIN");
        const bool ok = table.insertRow(id);
        table.exec("COMMIT");
        spent += Clock::now() - start;
        ++id;
        ++frames;
        if (!ok) state.SkipWithError("insert failed");
    }
    gBareRate = double(frames) / std::chrono::duration<double>(spent).count();
    state.counters["rows_per_s"] = gBareRate;
}
double gBurstRate = 0;
double gBareBatchRate = 0;
std::vector<double> gBurstRatios;       // burst engine / bare per-row loop
std::vector<double> gBurstBatchRatios;  // burst engine / bare batched loop

void BM_ReceiveBurst(benchmark::State& state) {
    ensureEnvironment();
    auto conv = alloc<KBMSGConversation>();
    conv->chatroom = kRoom;
    conv->conversationType = 1;
    KBChatRoomInfo room{kRoom, 1};
    std::atomic<int64_t> answered{0};
    std::atomic<int64_t> refused{0};
    int64_t frames = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        auto record = KBMsgListItemModel::configJson(frameText(gNextId++));
        auto shown = KBChatinfoData::cofigMessageForModel(*record, room);
        conv->insertMessageAsync(record, [&](bool stored) {
            if (!stored) ++refused;
            ++answered;
        });
        benchmark::DoNotOptimize(shown);
        ++frames;
    }
    if (!platform::testing::waitFor([&] { return answered.load() == frames; }, 120)) {
        state.SkipWithError("the writes were not all answered");
        return;
    }
    const auto spent = Clock::now() - start;
    if (refused.load() != 0) state.SkipWithError("insert refused");
    gBurstRate = double(frames) / std::chrono::duration<double>(spent).count();
    state.counters["frames_per_s"] = gBurstRate;
}

// The bare loop of BM_BareSqliteInsert committing every 256 rows.
void BM_BareSqliteBatch(benchmark::State& state) {
    BareTable table(state, "bare_batch");
    if (!table.ready()) return;
    int64_t frames = 0;
    int64_t id = 1;
    bool ok = true;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (frames % 256 == 0) table.exec("BEGIN");
        ok = table.insertRow(id) && ok;
        ++id;
        ++frames;
        if (frames % 256 == 0) table.exec("COMMIT");
    }
    table.exec("COMMIT");
    const auto spent = Clock::now() - start;
    if (!ok) state.SkipWithError("insert failed");
    gBareBatchRate = double(frames) / std::chrono::duration<double>(spent).count();
    state.counters["rows_per_s"] = gBareBatchRate;
}

void BM_ReceiveRatio(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gEngineRate);
    double best = 0;
    for (size_t i = 0; i < gRatios.size(); ++i) {
        state.counters["round" + std::to_string(i + 1) + "_engine_over_bare"] = gRatios[i];
        best = std::max(best, gRatios[i]);
    }
    state.counters["engine_over_bare_best"] = best;
    for (size_t i = 0; i < gBurstRatios.size(); ++i) {
        state.counters["round" + std::to_string(i + 1) + "_burst_over_bare"] = gBurstRatios[i];
    }
    for (size_t i = 0; i < gBurstBatchRatios.size(); ++i) {
        state.counters["round" + std::to_string(i + 1) + "_burst_over_bare_batch"] =
            gBurstBatchRatios[i];
    }
}

// Rounds of engine, store-only and bare runs in turn; each round ends with
// its ratio.
constexpr int kReceiveRounds = 3;
constexpr int64_t kFramesPerRound = 20000;
[[maybe_unused]] const bool kReceiveRegistered = [] {
    for (int r = 1; r <= kReceiveRounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_ReceivePath" + round).c_str(), BM_ReceivePath)
            ->Iterations(kFramesPerRound)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_InsertMessageOnly" + round).c_str(), BM_InsertMessageOnly)
            ->Iterations(kFramesPerRound)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("BM_BareSqliteInsert" + round).c_str(),
            [](benchmark::State& state) {
                BM_BareSqliteInsert(state);
                gRatios.push_back(gBareRate > 0 ? gEngineRate / gBareRate : 0);
            })
            ->Iterations(kFramesPerRound)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("BM_ReceiveBurst" + round).c_str(),
            [](benchmark::State& state) {
                BM_ReceiveBurst(state);
                gBurstRatios.push_back(gBareRate > 0 ? gBurstRate / gBareRate : 0);
            })
            ->Iterations(kFramesPerRound)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("BM_BareSqliteBatch" + round).c_str(),
            [](benchmark::State& state) {
                BM_BareSqliteBatch(state);
                gBurstBatchRatios.push_back(gBareBatchRate > 0 ? gBurstRate / gBareBatchRate : 0);
            })
            ->Iterations(kFramesPerRound)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_ReceiveRatio", BM_ReceiveRatio)->Iterations(1);
    return true;
}();

Ref<KBMSGConversation> bigRoom() {
    ensureEnvironment();
    static Ref<KBMSGConversation> conv = [] {
        auto c = alloc<KBMSGConversation>();
        c->chatroom = kBigRoom;
        auto store = BGStore::shared();
        for (int64_t base = 0; base < kBigRoomRows; base += 5000) {
            std::vector<Ref<NSObject>> rows;
            for (int64_t i = base; i < base + 5000; ++i) {
                auto m = alloc<KBMsgListItemModel>();
                m->msg_id = std::to_string(i + 1);
                m->chatroom = kBigRoom;
                m->sender = "10000002";
                m->msg = "history message " + std::to_string(i);
                m->msg_type = "msg";
                m->p = "msgSend";
                m->time = 1767225600000.0 + double(i);
                m->t = m->time;
                m->at_uids = JsonValue::array();
                rows.push_back(m);
            }
            store->writeAll(c->messageTableName(), rows, BGWriteMode::Insert);
        }
        return c;
    }();
    return conv;
}

// The first page: read on the store's worker queue, laid in on the main
// thread.
void BM_LatestPage(benchmark::State& state) {
    auto conv = bigRoom();
    size_t rows = 0;
    for (auto _ : state) {
        bool done = false;
        conv->loadMessagesPage(1, 22, [&](const auto& list) {
            rows = list.size();
            done = true;
        });
        if (!platform::testing::waitFor([&] { return done; }, 60)) {
            state.SkipWithError("the page did not complete");
            return;
        }
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LatestPage)->Unit(benchmark::kMicrosecond);

// A page about 90,000 messages back: the conversation pages there first in
// large steps, then each timed read takes the next 22 older rows and
// completes on the main thread.
void BM_DeepPage(benchmark::State& state) {
    auto conv = alloc<KBMSGConversation>();
    conv->chatroom = bigRoom()->chatroom;
    auto page = [&](int32_t p, int32_t limit) {
        bool done = false;
        size_t n = 0;
        conv->loadMoreMessagesPage(p, limit, [&](const auto& list) {
            n = list.size();
            done = true;
        });
        // An unfinished read counts as no rows, which stops the run below.
        return platform::testing::waitFor([&] { return done; }, 60) ? n : size_t(0);
    };
    bool first = false;
    conv->loadMessagesPage(1, 22, [&](const auto&) { first = true; });
    if (!platform::testing::waitFor([&] { return first; }, 60)) {
        state.SkipWithError("the first page did not complete");
        return;
    }
    for (int i = 0; i < 18; ++i) page(3, 5000);
    size_t rows = 0;
    for (auto _ : state) {
        rows = page(3, 22);
        if (rows != 22) {
            state.SkipWithError("ran out of history");
            break;
        }
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DeepPage)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
