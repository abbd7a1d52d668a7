// The message store of a chat room.
//  - Receive path: a push frame handed to the app's frame handler
//    (handleMessageFrame: the record made, the conversation looked up with
//    its friend or group, the row queued, the display message made and
//    delivered), each frame timed until its row is committed; beside a bare
//    SQLite loop that inserts the same rows into the same file through one
//    statement prepared once, each row in its own transaction, on a table
//    with the same indexes as the engine's. Both are timed by wall clock
//    around each frame (the store works on its own queue) and run in turns,
//    several rounds, so drift of the machine hits both alike. Target: the
//    engine keeps at least 0.8 of the bare loop's rate (ReceiveRatio prints
//    engine / bare of each round). The earlier form of this measure,
//    insertMessage alone against a bare table without the text index, stays
//    as InsertMessageOnly and BareSqliteInsertNoIndex.
//  - Contacts: the same frame path with 100 and with 10,000 friends and
//    groups cached (target: within 1.2x).
//  - Catch-up: 10,000 missed messages stored as the history walk stores
//    them, 20 rows a page, through the queued writes (storeHistoryAsync,
//    the list merged once at the end) and through the one-transaction-a-page call
//    (saveDBModelNSArray), beside a bare one-transaction insert of the same
//    rows (target: at least 0.5 of the bare rate).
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

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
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

std::string frameText(int64_t id, const char* room = kRoom) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"p":"msgSend","msg_id":"%lld","sender":"10000002","chatroom":"%s",)"
                  R"("msg_type":"msg","msg":"hello there, message number %lld",)"
                  R"("time":%lld,"t":%lld,"uuid":"ios%s%lld","name":"Bob","role":"",)"
                  R"("ref_g":"","at_uids":[],"del":"","del_by":""})",
                  static_cast<long long>(id), room, static_cast<long long>(id),
                  static_cast<long long>(1767225600000 + id),
                  static_cast<long long>(1767225600000 + id), room, static_cast<long long>(id));
    return buf;
}

double gEngineRate = 0;
double gBareRate = 0;
std::vector<double> gRatios;  // engine / bare, one per round
int64_t gNextId = 1;

// Waits until every write queued before it is committed: a synchronous
// read goes behind them on the store's queue.
void waitForQueuedWrites(const std::string& table) {
    chat::store::BGQuery q;
    q.where = {{"msg_id", std::string("0")}};
    q.limit = 1;
    (void)BGStore::shared()->query(table, KBMsgListItemModel::classInfo(), q);
}

// The app's frame handler for frames of `room`, each timed until its row is
// committed; frames per second.
double handleFrames(benchmark::State& state, const char* room) {
    const std::string table = std::string("BG_") + room;
    int64_t frames = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        const auto frame = JsonValue::parse(frameText(gNextId++, room));
        auto start = Clock::now();
        handleMessageFrame("", frame);
        waitForQueuedWrites(table);
        spent += Clock::now() - start;
        ++frames;
    }
    // The display message reaches the main queue's receivers; nothing is
    // left waiting there for the next run.
    platform::testing::runUntilIdle();
    return double(frames) / std::chrono::duration<double>(spent).count();
}

void BM_ReceivePath(benchmark::State& state) {
    ensureEnvironment();
    gEngineRate = handleFrames(state, kRoom);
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
    BareTable(benchmark::State& state, std::string name, bool textIndex = true)
        : name_(std::move(name)) {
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
        // The engine's search index: every row's text, keyed by table and
        // row, with its case-folding index, written beside the row.
        if (textIndex) {
            const std::string search = "\"" + name_ + ".search\"";
            sqlite3_exec(db_,
                         ("CREATE TABLE IF NOT EXISTS " + search +
                          " (tid INTEGER NOT NULL, rid INTEGER NOT NULL, text TEXT, PRIMARY "
                          "KEY(tid, rid)) WITHOUT ROWID; CREATE INDEX IF NOT EXISTS \"" +
                          name_ + ".search.text\" ON " + search + " (text COLLATE NOCASE)")
                             .c_str(),
                         nullptr, nullptr, nullptr);
            if (sqlite3_prepare_v2(db_,
                                   ("INSERT INTO " + search + " (tid, rid, text) VALUES (1, ?, ?)")
                                       .c_str(),
                                   -1, &entry_, nullptr) != SQLITE_OK)
                entry_ = nullptr;
        }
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
        sqlite3_finalize(entry_);
        if (db_) {
            sqlite3_exec(db_, ("DROP TABLE " + name_).c_str(), nullptr, nullptr, nullptr);
            sqlite3_exec(db_, ("DROP TABLE IF EXISTS \"" + name_ + ".search\"").c_str(), nullptr,
                         nullptr, nullptr);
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
        if (sqlite3_step(insert_) != SQLITE_DONE) return false;
        if (!entry_) return true;
        sqlite3_reset(entry_);
        sqlite3_bind_int64(entry_, 1, sqlite3_last_insert_rowid(db_));
        sqlite3_bind_text(entry_, 2, msg.data(), int(msg.size()), SQLITE_STATIC);
        return sqlite3_step(entry_) == SQLITE_DONE;
    }

  private:
    std::string name_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* entry_ = nullptr;
};

// The same rows as the receive path writes, one transaction each.
void bareInsertEach(benchmark::State& state, bool textIndex) {
    BareTable table(state, textIndex ? "bare_room" : "bare_room_plain", textIndex);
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
    const double rate = double(frames) / std::chrono::duration<double>(spent).count();
    if (textIndex) gBareRate = rate;
    state.counters["rows_per_s"] = rate;
}
void BM_BareSqliteInsert(benchmark::State& state) {
    bareInsertEach(state, true);
}
void BM_BareSqliteInsertNoIndex(benchmark::State& state) {
    bareInsertEach(state, false);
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
        benchmark::RegisterBenchmark(("BM_BareSqliteInsertNoIndex" + round).c_str(),
                                     BM_BareSqliteInsertNoIndex)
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

// ---- contacts: the frame path with few and with many friends and groups

constexpr const char* kGroupRoom = "3000000001";

// Caches `n` friends and `n` groups, the frame's friend (10000002) and
// group last, as the contact synchronisations leave them.
void cacheContacts(int n) {
    auto friends = alloc<ZVFriendListArarryModel>();
    friends->s = "1";
    friends->m = "";
    auto groups = alloc<ZVGroupListArarryModel>();
    groups->s = "1";
    groups->m = "";
    for (int i = 0; i < n; ++i) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = i + 1 == n ? std::string("10000002") : std::to_string(20000000 + i);
        f->status = "1";
        f->user_name = "friend " + std::to_string(i);
        f->user_alias = "remark " + std::to_string(i);
        f->zv_id = "M" + std::to_string(30000000 + i);
        friends->dataAr.push_back(f);
        auto g = alloc<ZVGroupListModel>();
        g->group_id = i + 1 == n ? std::string(kGroupRoom) : std::to_string(3100000000LL + i);
        g->status = "1";
        g->group_name = "group " + std::to_string(i);
        groups->dataAr.push_back(g);
    }
    friends->saveData();
    groups->saveData();
}

std::vector<double> gContactRates[2];  // frames per second at 100 and at 10,000

// Frames of a friend's room and of a group, in turn.
void BM_FrameWithContacts(benchmark::State& state) {
    ensureEnvironment();
    const int n = int(state.range(0));
    cacheContacts(n);
    // Decoding the lists once per change of the cache is part of the first
    // frame after the change, not of every frame.
    handleMessageFrame("", JsonValue::parse(frameText(gNextId++, kRoom)));
    waitForQueuedWrites(std::string("BG_") + kRoom);
    int64_t frames = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        const char* room = frames % 2 ? kGroupRoom : kRoom;
        const auto frame = JsonValue::parse(frameText(gNextId++, room));
        auto start = Clock::now();
        handleMessageFrame("", frame);
        waitForQueuedWrites(std::string("BG_") + room);
        spent += Clock::now() - start;
        ++frames;
    }
    platform::testing::runUntilIdle();
    const double rate = double(frames) / std::chrono::duration<double>(spent).count();
    gContactRates[n > 100 ? 1 : 0].push_back(rate);
    state.counters["frames_per_s"] = rate;
}

void BM_ContactsRatio(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gContactRates);
    for (size_t i = 0; i < gContactRates[0].size() && i < gContactRates[1].size(); ++i)
        state.counters["round" + std::to_string(i + 1) + "_cost_10000_over_100"] =
            gContactRates[0][i] / gContactRates[1][i];
}

// ---- catch-up: 10,000 missed messages, 20 a page

constexpr int64_t kCatchUpRows = 10000;
constexpr int64_t kCatchUpPage = 20;
int gCatchUpRoom = 0;

std::vector<Ref<KBMsgListItemModel>> catchUpPage(const std::string& room, int64_t first) {
    std::vector<Ref<KBMsgListItemModel>> rows;
    for (int64_t id = first; id > first - kCatchUpPage; --id) {
        auto record = KBMsgListItemModel::configJson(frameText(id, room.c_str()));
        rows.push_back(record);
    }
    return rows;
}

// Rows per second of the catch-up, per kind, per round.
std::vector<double> gCatchUpAsync, gCatchUpSync, gCatchUpBare;

// The pages are made before the clock starts, as the replies arrive
// already decoded; newest page first, as the walk asks them.
std::vector<std::vector<Ref<KBMsgListItemModel>>> catchUpPages(const std::string& room) {
    std::vector<std::vector<Ref<KBMsgListItemModel>>> pages;
    for (int64_t top = kCatchUpRows; top > 0; top -= kCatchUpPage)
        pages.push_back(catchUpPage(room, top));
    return pages;
}

void BM_CatchUp(benchmark::State& state) {
    ensureEnvironment();
    const bool queued = state.range(0) == 1;
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string room = "10000001" + std::to_string(20000000 + ++gCatchUpRoom);
        auto conv = alloc<KBMSGConversation>();
        conv->chatroom = room;
        auto pages = catchUpPages(room);
        state.ResumeTiming();
        const auto start = Clock::now();
        if (queued) {
            // As the history walk does it: each page queued as it comes,
            // the list merged once at the end.
            int left = int(pages.size());
            bool allStored = true;
            std::vector<Ref<KBMsgListItemModel>> all;
            for (const auto& page : pages) {
                all.insert(all.end(), page.begin(), page.end());
                conv->storeHistoryAsync(page, [&](bool ok) {
                    allStored = allStored && ok;
                    --left;
                });
            }
            if (!platform::testing::waitFor([&] { return left == 0; }, 300) || !allStored) {
                state.SkipWithError("the catch-up was not all stored");
                return;
            }
            conv->mergeHistory(all);
        } else {
            for (const auto& page : pages) conv->saveDBModelNSArray(page);
        }
        rate = double(kCatchUpRows) / std::chrono::duration<double>(Clock::now() - start).count();
    }
    (queued ? gCatchUpAsync : gCatchUpSync).push_back(rate);
    state.counters["rows_per_s"] = rate;
}

// The same 10,000 rows in one transaction through one prepared statement,
// on a table with the engine's indexes.
void BM_CatchUpBare(benchmark::State& state) {
    double rate = 0;
    for (auto _ : state) {
        BareTable table(state, "bare_catch_up");
        if (!table.ready()) return;
        const auto start = Clock::now();
        table.exec("BEGIN");
        bool ok = true;
        for (int64_t id = kCatchUpRows; id > 0; --id) ok = table.insertRow(id) && ok;
        table.exec("COMMIT");
        rate = double(kCatchUpRows) / std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) state.SkipWithError("insert failed");
    }
    gCatchUpBare.push_back(rate);
    state.counters["rows_per_s"] = rate;
}

void BM_CatchUpRatio(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gCatchUpBare);
    for (size_t i = 0; i < gCatchUpBare.size(); ++i) {
        const std::string round = "round" + std::to_string(i + 1);
        if (i < gCatchUpAsync.size())
            state.counters[round + "_queued_over_bare"] = gCatchUpAsync[i] / gCatchUpBare[i];
        if (i < gCatchUpSync.size())
            state.counters[round + "_page_transactions_over_bare"] =
                gCatchUpSync[i] / gCatchUpBare[i];
    }
}

constexpr int kRounds = 3;
[[maybe_unused]] const bool kScaleRegistered = [] {
    for (int r = 1; r <= kRounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        for (int n : {100, 10000})
            benchmark::RegisterBenchmark(("BM_FrameWithContacts" + round).c_str(),
                                         BM_FrameWithContacts)
                ->Arg(n)
                ->Iterations(2000)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_ContactsRatio", BM_ContactsRatio)->Iterations(1);
    for (int r = 1; r <= kRounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_CatchUp/queued" + round).c_str(), BM_CatchUp)
            ->Arg(1)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CatchUp/page_transactions" + round).c_str(), BM_CatchUp)
            ->Arg(0)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CatchUpBare" + round).c_str(), BM_CatchUpBare)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_CatchUpRatio", BM_CatchUpRatio)->Iterations(1);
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
