// The contact search as the user types: the pinyin filter over 10,000
// names, per keystroke, once the names have been seen (the first keystroke
// prepares them and is measured on its own).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Runtime.h"
#include "Kits/PinyinSearch/PinyinSearch.h"

namespace {

std::vector<std::string> contactNames(size_t count) {
    // Common surnames and given-name characters, plus some Latin names, so
    // the mix looks like a real contact list.
    const std::vector<std::string> surnames = {"张", "王", "李",   "赵",   "刘", "陈", "杨", "黄",
                                               "周", "吴", "欧阳", "司马", "林", "何", "郭"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                            "军", "洋", "勇", "艳", "杰", "娟", "涛", "明"};
    const std::vector<std::string> latin = {"Alice", "Bob", "Carol", "Dave", "Eve", "Zoe"};
    std::mt19937 rng(42);
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            names.push_back(latin[rng() % latin.size()] + std::to_string(i));
        } else {
            names.push_back(surnames[rng() % surnames.size()] + given[rng() % given.size()] +
                            given[rng() % given.size()]);
        }
    }
    return names;
}

const auto kKey = [](const std::string& s) -> const std::string& { return s; };

void BM_PinyinFilterPerKeystroke(benchmark::State& state) {
    platform::RuntimeScope runtime;
    const auto names = contactNames(10000);
    kits::PinyinSearch::filter(names, kKey, "z");  // names seen once, as after the first key
    const std::vector<std::string> keystrokes = {"z", "zh", "zha", "zhan", "zhang", "zw", "ouy"};
    size_t i = 0;
    for (auto _ : state) {
        auto found = kits::PinyinSearch::filter(names, kKey, keystrokes[i++ % keystrokes.size()]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PinyinFilterPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_PinyinFilterFirstKeystroke(benchmark::State& state) {
    const auto names = contactNames(10000);
    for (auto _ : state) {
        state.PauseTiming();
        platform::RuntimeScope runtime;  // fresh caches each round
        state.ResumeTiming();
        auto found = kits::PinyinSearch::filter(names, kKey, "z");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PinyinFilterFirstKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
