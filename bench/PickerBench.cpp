// The contact picker over 5,000 friends: the A-Z pass (names and marks on
// the main thread, the sort on a snapshot) and one search keystroke, as a
// user types a pinyin prefix. Run in the harness (temporary home).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Testing/Harness.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "modules/contacts/Model/ZVGlobalSearchMatch.h"
#include "modules/contacts/Model/ZVPickerModel.h"
#include "modules/contacts/Screens/ZVSearchListView.h"

namespace {

// Times the contact picker, the global matcher called directly and the real search screen, all
// over made-up lists. Friends come from one generator with a fixed seed, so repeated runs of one
// build search the same names. The screen benchmarks store both lists first, then open a view that
// reads them, and they keep a clock reading per iteration that ends up as counters. Each benchmark
// makes its harness before any model or view, so the harness is destroyed after them.
std::vector<Ref<ZVFriendListModel>> friends(size_t count) {
    const std::vector<std::string> surnames = {"张", "王", "李", "赵",   "刘", "陈", "杨",
                                               "黄", "周", "吴", "欧阳", "林", "何", "郭"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                            "军", "洋", "勇", "艳", "杰", "娟", "涛", "明"};
    std::mt19937 rng(42);
    std::vector<Ref<ZVFriendListModel>> out;
    for (size_t i = 0; i < count; ++i) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = std::to_string(10000000 + i);
        // Every tenth friend gets a Latin name such as Friend20 and draws nothing from the
        // generator. The others, 4,500 of 5,000, combine a surname with two given characters,
        // which allows at most 14 x 16 x 16 = 3,584 different names. Some friends therefore share
        // a name, while user_id differs for each.
        f->user_name = i % 10 == 0 ? "Friend" + std::to_string(i)
                                   : surnames[rng() % surnames.size()] +
                                         given[rng() % given.size()] + given[rng() % given.size()];
        // Indexes 0, 7, 14 and so on get an alias, 715 of 5,000. The rest leave user_alias without
        // a value, so readers have to allow for that.
        if (i % 7 == 0) f->user_alias = "备注" + std::to_string(i);
        f->status = "1";
        f->is_blacklist = "0";
        out.push_back(f);
    }
    return out;
}

void BM_PickerSectionPass5000(benchmark::State& state) {
    platform::testing::Harness harness;
    ZVPickerModel model(6);
    model.setFriends(friends(5000));
    for (auto _ : state) {
        // computeSections is static and sees only the snapshot that prepareSections returns. Here
        // the three steps run in turn on one thread, so the time is their sum.
        auto sections = ZVPickerModel::computeSections(model.prepareSections());
        benchmark::DoNotOptimize(model.applySections(std::move(sections)));
    }
}
BENCHMARK(BM_PickerSectionPass5000)->Unit(benchmark::kMillisecond);

void BM_PickerSearchKeystroke5000(benchmark::State& state) {
    platform::testing::Harness harness;
    ZVPickerModel model(6);
    model.setFriends(friends(5000));
    // The A-Z sections are put in place before the first search, so the model starts from its full
    // list.
    model.applySections(ZVPickerModel::computeSections(model.prepareSections()));
    const std::vector<std::string> typing = {"z", "zh", "zha", "zhan", "zhang"};
    model.search("z");  // the names' pinyin is prepared once
    size_t i = 0;
    for (auto _ : state) {
        // The index runs on across iterations and wraps after five, so zhang is followed by z
        // again. The reported time is an average over short and long prefixes.
        model.search(typing[i++ % typing.size()]);
        benchmark::DoNotOptimize(model.listedCount());
    }
}
BENCHMARK(BM_PickerSearchKeystroke5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Reading the 5,000 cached friends and 1,000 cached groups and matching
// them: what a first keystroke cost while the global search read the lists
// then (it now reads them as the screen opens; see the screen's own
// benchmarks below).
void BM_GlobalSearchFirstKeystroke(benchmark::State& state) {
    platform::testing::Harness harness;
    auto cachedFriends = alloc<ZVFriendListArarryModel>();
    cachedFriends->s = "1";
    cachedFriends->t = "1";
    cachedFriends->dataAr = friends(5000);
    // The name is the alias when there is a non-empty one, otherwise user_name: friend 7 becomes
    // 备注7, friend 8 keeps its drawn name. This has to happen before saveData, or the list would be
    // stored without it.
    for (const auto& f : cachedFriends->dataAr)
        f->name = f->user_alias.value_or("").empty() ? f->user_name : f->user_alias;
    cachedFriends->saveData();
    auto cachedGroups = alloc<ZVGroupListArarryModel>();
    cachedGroups->s = "1";
    cachedGroups->t = "1";
    for (size_t i = 0; i < 1000; ++i) {
        auto g = alloc<ZVGroupListModel>();
        g->group_id = std::to_string(2000000000 + i);
        // The remainder is zero for 0, 3, 6 and so on, so 334 groups have Latin names (Team 0,
        // Team 3) and 666 have Chinese ones (周末徒步1).
        g->group_name = (i % 3 ? "周末徒步" : "Team ") + std::to_string(i);
        g->name = g->group_name;
        g->group_no = std::to_string(600000 + i);
        g->status = "1";
        cachedGroups->dataAr.push_back(g);
    }
    cachedGroups->saveData();
    const std::vector<std::string> typing = {"z", "zh", "zha", "zhan", "zhang"};
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = typing[i++ % typing.size()];
        size_t found = 0;
        // Both lists are fetched again in each iteration, so loading is part of the result. A list
        // that comes back null adds nothing to found and raises no error, which would show only as
        // a shorter time.
        if (auto list = ZVFriendListArarryModel::getData())
            found += ZVGlobalSearchMatch::friends(list->dataAr, text).size();
        if (auto list = ZVGroupListArarryModel::getData())
            found += ZVGlobalSearchMatch::groups(list->dataAr, text).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_GlobalSearchFirstKeystroke)->Unit(benchmark::kMillisecond);

// Every later keystroke: the 5,000 friends and 1,000 groups the screen
// holds matched on the main thread (the history search runs off it).
void BM_GlobalSearchKeystroke(benchmark::State& state) {
    platform::testing::Harness harness;
    auto list = friends(5000);
    for (const auto& f : list)
        f->name = f->user_alias.value_or("").empty() ? f->user_name : f->user_alias;
    std::vector<Ref<ZVGroupListModel>> groups;
    for (size_t i = 0; i < 1000; ++i) {
        auto g = alloc<ZVGroupListModel>();
        // These groups stay in memory and have only group_name set, while the stored ones also
        // carry name, group_id, group_no and status.
        g->group_name = (i % 3 ? "周末徒步" : "Team ") + std::to_string(i);
        groups.push_back(g);
    }
    const std::vector<std::string> typing = {"z", "zh", "zha", "zhan", "zhang"};
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = typing[i++ % typing.size()];
        benchmark::DoNotOptimize(ZVGlobalSearchMatch::friends(list, text).size() +
                                 ZVGlobalSearchMatch::groups(groups, text).size());
    }
}
BENCHMARK(BM_GlobalSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The real search screen's content over 5,000 cached friends and 1,000
// cached groups: opening it, its first keystroke on a fresh screen (made
// outside the timing), and the keystrokes after it. The history search is
// left out (it runs off the main thread).
void storeSearchLists() {
    auto cachedFriends = alloc<ZVFriendListArarryModel>();
    cachedFriends->s = "1";
    cachedFriends->t = "1";
    cachedFriends->dataAr = friends(5000);
    for (const auto& f : cachedFriends->dataAr)
        f->name = f->user_alias.value_or("").empty() ? f->user_name : f->user_alias;
    // Callers make their Harness first, so that the lists are saved into its temporary home.
    cachedFriends->saveData();
    auto cachedGroups = alloc<ZVGroupListArarryModel>();
    cachedGroups->s = "1";
    cachedGroups->t = "1";
    for (size_t i = 0; i < 1000; ++i) {
        auto g = alloc<ZVGroupListModel>();
        g->group_id = std::to_string(2000000000 + i);
        g->group_name = (i % 3 ? "周末徒步" : "Team ") + std::to_string(i);
        g->name = g->group_name;
        g->group_no = std::to_string(600000 + i);
        g->status = "1";
        cachedGroups->dataAr.push_back(g);
    }
    cachedGroups->saveData();
}

// The lists must be stored before this call, because the view reads them as it opens.
Ref<ZVSearchListView> openSearch() {
    auto view = alloc<ZVSearchListView>();
    view->initWithFrame(CGRectMake(0, 20, 375, 647), 0, [](const std::string&) {});
    view->setHistorySearch([](const std::string&, auto) {});
    return view;
}

// Takes the samples by value, so sorting leaves the caller's order alone. With no samples it sets
// no counters, since front and back need at least one element.
void reportSpread(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["max_ms"] = ms.back();
    // For an even count this is the upper of the two middle samples: with 40 samples, index 20.
    // The p95 index is 40 x 0.95 = 38, the second slowest, and min keeps it inside the vector.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_SearchScreenFirstKeystroke(benchmark::State& state) {
    platform::testing::Harness harness;
    storeSearchLists();
    std::vector<double> ms;
    Ref<ZVSearchListView> view;
    for (auto _ : state) {
        state.PauseTiming();
        view = openSearch();  // the previous screen goes outside the timing too
        state.ResumeTiming();
        // This clock starts after ResumeTiming, so the cost of pausing and resuming stays out of
        // the samples.
        const auto start = std::chrono::steady_clock::now();
        view->searchWith("z");
        ms.push_back(msSince(start));
        benchmark::DoNotOptimize(view->friends().size());
    }
    reportSpread(state, ms);
}
// The count is fixed because paused setup does not count towards the library's minimum time, and
// an automatic count could rebuild the screen far more often.
BENCHMARK(BM_SearchScreenFirstKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

// Opening the screen, which now reads the stored lists.
void BM_SearchScreenOpen(benchmark::State& state) {
    platform::testing::Harness harness;
    storeSearchLists();
    std::vector<double> ms;
    Ref<ZVSearchListView> view;
    for (auto _ : state) {
        state.PauseTiming();
        // The old screen is released while the timer is paused. Otherwise the assignment below
        // would release it inside the measured part.
        view.reset();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        view = openSearch();
        ms.push_back(msSince(start));
    }
    reportSpread(state, ms);
}
BENCHMARK(BM_SearchScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SearchScreenLaterKeystroke(benchmark::State& state) {
    platform::testing::Harness harness;
    storeSearchLists();
    auto view = openSearch();
    view->searchWith("z");
    // The list starts at zh because z has just been searched, and ends with z so that it wraps
    // cleanly. Each search text thus differs from the one before it.
    const std::vector<std::string> typing = {"zh", "zha", "zhan", "zhang", "z"};
    size_t i = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view->searchWith(typing[i++ % typing.size()]);
        ms.push_back(msSince(start));
        benchmark::DoNotOptimize(view->friends().size());
    }
    reportSpread(state, ms);
}
BENCHMARK(BM_SearchScreenLaterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
