// The object-to-table store: writing a page of rows in one transaction, and
// reading the latest page and a page deep in history of a 100,000-row room.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

namespace {

using namespace chat::store;

class BenchMsg : public NSObject {
    PF_CLASS(BenchMsg, NSObject)
  public:
    std::string msg_id;
    std::string chatroom;
    std::string msg;
    double time = 0;
    PF_FIELDS(BenchMsg, (msg_id)(chatroom)(msg)(time))
};

std::string tempPath(const char* name) {
    char dir[] = "/tmp/storebench.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/" + name;
}

Ref<BenchMsg> makeRow(int64_t i) {
    auto m = alloc<BenchMsg>();
    m->msg_id = std::to_string(i);
    m->chatroom = "room";
    m->msg = "message text " + std::to_string(i);
    m->time = 1700000000000.0 + double(i);
    return m;
}

void BM_WriteAllInOneTransaction(benchmark::State& state) {
    bgDeclareKeys(BenchMsg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    std::string path = tempPath("write.db");
    auto store = BGStore::open(path);
    int64_t next = 0;
    for (auto _ : state) {
        std::vector<Ref<NSObject>> rows;
        for (int i = 0; i < state.range(0); ++i) rows.push_back(makeRow(next++));
        benchmark::DoNotOptimize(store->writeAll("BG_room", rows, BGWriteMode::Insert));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    store.reset();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_WriteAllInOneTransaction)->Arg(100)->Arg(1000);

void BM_PageOfLargeRoom(benchmark::State& state) {
    bgDeclareKeys(BenchMsg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    std::string path = tempPath("page.db");
    auto store = BGStore::open(path);
    constexpr int64_t kRows = 100000;
    for (int64_t base = 0; base < kRows; base += 5000) {
        std::vector<Ref<NSObject>> rows;
        for (int64_t i = base; i < base + 5000; ++i) rows.push_back(makeRow(i));
        store->writeAll("BG_room", rows, BGWriteMode::Insert);
    }
    // range(0) = 0: the latest page; otherwise a page that many rows back.
    std::optional<int64_t> before;
    if (state.range(0) > 0) before = kRows - state.range(0);
    for (auto _ : state) {
        auto page = store->pageBefore("BG_room", BenchMsg::classInfo(), before, 22);
        benchmark::DoNotOptimize(page);
    }
    store.reset();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_PageOfLargeRoom)->Arg(0)->Arg(90000)->Unit(benchmark::kMicrosecond);

}  // namespace
