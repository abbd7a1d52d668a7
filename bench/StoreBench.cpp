// The object-to-table store: writing a page of rows in one transaction, and
// reading the latest page and a page deep in history of a 100,000-row room.
// The store runs every statement on its own queue, so each figure is wall
// time (UseRealTime), repeated; the batch write is set beside a bare SQLite
// loop writing the same rows in one transaction through one statement
// prepared once (WriteRatio prints store / bare rows per second).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>

#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

namespace {

using namespace chat::store;

// One row of the room table. The bare table in BM_BareWriteInOneTransaction has a BG_ column for
// each of these four fields, so a field added here needs a column, a placeholder and a bind there,
// or the two write figures stop comparing the same work.
class BenchMsg : public NSObject {
    PF_CLASS(BenchMsg, NSObject)
  public:
    std::string msg_id;
    std::string chatroom;
    std::string msg;
    double time = 0;
    PF_FIELDS(BenchMsg, (msg_id)(chatroom)(msg)(time))
};

// Each call makes a fresh directory and returns a path inside it, so no run meets rows left by
// another. The benchmarks later delete the parent of this path, which takes any journal files
// beside the database with it.
std::string tempPath(const char* name) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/storebench.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/" + name;
}

// Everything varies with i: 5 gives msg_id "5", text "message text 5" and time 1700000000005.
// Distinct i therefore give distinct ids, which the unique key on msg_id needs.
Ref<BenchMsg> makeRow(int64_t i) {
    auto m = alloc<BenchMsg>();
    m->msg_id = std::to_string(i);
    m->chatroom = "room";
    m->msg = "message text " + std::to_string(i);
    m->time = 1700000000000.0 + double(i);
    return m;
}

using Clock = std::chrono::steady_clock;
// Both maps carry results to BM_WriteRatio, which is registered after the two write benchmarks.
// Each run assigns its entry, so with repetitions the last run of a batch size is the one
// compared.
std::map<int64_t, double> gStoreRowsPerSecond;  // batch size -> rows/s
std::map<int64_t, double> gBareRowsPerSecond;

void BM_WriteAllInOneTransaction(benchmark::State& state) {
    bgDeclareKeys(BenchMsg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    std::string path = tempPath("write.db");
    auto store = BGStore::open(path);
    // Runs on across iterations, so later batches do not repeat ids already in the table. It also
    // ends as the number of rows handed to the store.
    int64_t next = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        // Building the rows is kept out of both timings: the library's, by the pause, and spent,
        // which covers the writeAll call alone.
        state.PauseTiming();
        std::vector<Ref<NSObject>> rows;
        for (int i = 0; i < state.range(0); ++i) rows.push_back(makeRow(next++));
        state.ResumeTiming();
        auto start = Clock::now();
        benchmark::DoNotOptimize(store->writeAll("BG_room", rows, BGWriteMode::Insert));
        spent += Clock::now() - start;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Rows over seconds inside writeAll: 50 batches of 100 taking 0.1 s give 50,000 rows per
    // second.
    gStoreRowsPerSecond[state.range(0)] =
        double(next) / std::chrono::duration<double>(spent).count();
    // The handle is let go before the directory under it is removed.
    store.reset();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_WriteAllInOneTransaction)->Arg(100)->Arg(1000)->UseRealTime()->Repetitions(3);

// The same rows in a table of the same shape, nothing but SQLite calls.
void BM_BareWriteInOneTransaction(benchmark::State& state) {
    std::string path = tempPath("bare.db");
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("open");
        return;
    }
    // The unique msg_id and the two-column primary key repeat the key sets declared for BenchMsg
    // in the store's benchmark, so both sides maintain comparable indexes.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "CREATE TABLE BG_room (BG_bg_id integer, BG_bg_createTime text, "
                 "BG_bg_updateTime text, BG_msg_id text unique, BG_chatroom text, BG_msg text, "
                 "BG_time real, primary key(BG_msg_id, BG_chatroom))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO BG_room (BG_bg_id, BG_bg_createTime, BG_bg_updateTime, "
                       "BG_msg_id, BG_chatroom, BG_msg, BG_time) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    int64_t next = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Ref<BenchMsg>> rows;
        for (int i = 0; i < state.range(0); ++i) rows.push_back(makeRow(next++));
        state.ResumeTiming();
        auto start = Clock::now();
        // Takes the write lock at once and joins the whole batch into one commit. Without it each
        // insert would commit by itself.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const auto& r : rows) {
            // A statement that has been stepped must be reset before it can take new bindings. On
            // the first row this does nothing.
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, int64_t(std::stoll(r->msg_id)) + 1);
            sqlite3_bind_text(st, 2, "2026-01-01 08:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, "2026-01-01 08:00:00.000", -1, SQLITE_STATIC);
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. That holds
            // because rows outlives every step of the batch, and the next batch binds all seven
            // values anew before stepping.
            sqlite3_bind_text(st, 4, r->msg_id.data(), int(r->msg_id.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 5, r->chatroom.data(), int(r->chatroom.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 6, r->msg.data(), int(r->msg.size()), SQLITE_STATIC);
            sqlite3_bind_double(st, 7, r->time);
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert");
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        spent += Clock::now() - start;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    gBareRowsPerSecond[state.range(0)] =
        double(next) / std::chrono::duration<double>(spent).count();
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_BareWriteInOneTransaction)->Arg(100)->Arg(1000)->UseRealTime()->Repetitions(3);

void BM_WriteRatio(benchmark::State& state) {
    // The loop only satisfies the library, which requires a benchmark to iterate. The result is
    // the counters set below, not the time.
    for (auto _ : state) benchmark::DoNotOptimize(gStoreRowsPerSecond);
    for (const auto& [batch, bare] : gBareRowsPerSecond) {
        auto store = gStoreRowsPerSecond.find(batch);
        // A batch size with no store figure, as when a filter left that benchmark out, gets no
        // counter, and a bare rate of zero is never divided by.
        if (store == gStoreRowsPerSecond.end() || bare <= 0) continue;
        // With 150,000 store rows and 300,000 bare rows per second at batch 100,
        // batch100_store_over_bare is 0.5.
        state.counters["batch" + std::to_string(batch) + "_store_over_bare"] = store->second / bare;
    }
}
BENCHMARK(BM_WriteRatio)->Iterations(1);

void BM_PageOfLargeRoom(benchmark::State& state) {
    bgDeclareKeys(BenchMsg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    std::string path = tempPath("page.db");
    auto store = BGStore::open(path);
    constexpr int64_t kRows = 100000;
    // Twenty transactions of 5,000 rows, ids 0 to 99,999, all before the timed loop. The library
    // may call this function several times, and each call fills a new file.
    for (int64_t base = 0; base < kRows; base += 5000) {
        std::vector<Ref<NSObject>> rows;
        for (int64_t i = base; i < base + 5000; ++i) rows.push_back(makeRow(i));
        store->writeAll("BG_room", rows, BGWriteMode::Insert);
    }
    // range(0) = 0: the latest page; otherwise a page that many rows back.
    std::optional<int64_t> before;
    // For the argument 90,000 this gives 100,000 - 90,000 = 10,000. For 0 the optional stays
    // empty, which asks for the latest page.
    if (state.range(0) > 0) before = kRows - state.range(0);
    for (auto _ : state) {
        auto page = store->pageBefore("BG_room", BenchMsg::classInfo(), before, 22);
        benchmark::DoNotOptimize(page);
    }
    store.reset();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_PageOfLargeRoom)
    ->Arg(0)
    ->Arg(90000)
    ->UseRealTime()
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
