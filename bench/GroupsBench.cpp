// The group screens' pure work at the sizes a large group reaches: the
// member grid of a 5,000-member group (role order, viewer's role, tiles),
// merging a notice fetch into a long cached list, and a burst of 200 group
// events on the unread recount.
#include <benchmark/benchmark.h>

#include "modules/groups/Model/ZVGroupNotiRecords.h"
#include "modules/groups/Screens/ZVGroupMemberGrid.h"
#include "modules/groups/Screens/ZVGroupUnreadCounter.h"

namespace {

std::vector<Ref<ZVGroupItemsDatModel>> members(size_t n) {
    std::vector<Ref<ZVGroupItemsDatModel>> out;
    for (size_t i = 0; i < n; ++i) {
        auto m = alloc<ZVGroupItemsDatModel>();
        m->user_id = std::to_string(10000000 + i);
        m->user_name = "成员" + std::to_string(i);
        m->role = i == n / 2 ? "1" : i % 97 == 0 ? "2" : "3";
        out.push_back(m);
    }
    return out;
}

void BM_GridOf5000Members(benchmark::State& state) {
    const auto list = members(5000);
    const std::string viewer = "10002500";  // the owner, in the middle of the reply
    for (auto _ : state) benchmark::DoNotOptimize(zvGroupGridLayout(list, "1", viewer, 375));
}
BENCHMARK(BM_GridOf5000Members)->Unit(benchmark::kMillisecond);

void BM_NoticeMerge1000Cached200New(benchmark::State& state) {
    std::vector<Ref<ZVGroupNotiModel>> cached, fetched;
    for (int i = 0; i < 1000; ++i) {
        auto n = alloc<ZVGroupNotiModel>();
        n->group_id = std::to_string(2000000000 + i);
        cached.push_back(n);
    }
    for (int i = 0; i < 200; ++i) {
        auto n = alloc<ZVGroupNotiModel>();
        n->group_id = std::to_string(2000000000 + i * 7);
        fetched.push_back(n);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVGroupNotiArarryModel::modelArarryWith(cached, fetched));
}
BENCHMARK(BM_NoticeMerge1000Cached200New)->Unit(benchmark::kMillisecond);

// 200 events while a fetch is out, then its answer: one more fetch starts.
void BM_Burst200GroupEvents(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::function<void(bool, long)>> open;
        ZVGroupUnreadCounter counter(
            [&](std::function<void(bool, long)> done) { open.push_back(std::move(done)); });
        for (int i = 0; i < 201; ++i) counter.recount();
        open.front()(true, 3);
        benchmark::DoNotOptimize(open.size());
    }
}
BENCHMARK(BM_Burst200GroupEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
