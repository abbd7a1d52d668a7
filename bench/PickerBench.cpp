// The contact picker over 5,000 friends: the A-Z pass (names and marks on
// the main thread, the sort on a snapshot) and one search keystroke, as a
// user types a pinyin prefix. Run in the harness (temporary home).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Testing/Harness.h"
#include "modules/contacts/Model/ZVPickerModel.h"

namespace {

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
        f->user_name = i % 10 == 0 ? "Friend" + std::to_string(i)
                                   : surnames[rng() % surnames.size()] +
                                         given[rng() % given.size()] + given[rng() % given.size()];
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
        auto sections = ZVPickerModel::computeSections(model.prepareSections());
        benchmark::DoNotOptimize(model.applySections(std::move(sections)));
    }
}
BENCHMARK(BM_PickerSectionPass5000)->Unit(benchmark::kMillisecond);

void BM_PickerSearchKeystroke5000(benchmark::State& state) {
    platform::testing::Harness harness;
    ZVPickerModel model(6);
    model.setFriends(friends(5000));
    model.applySections(ZVPickerModel::computeSections(model.prepareSections()));
    const std::vector<std::string> typing = {"z", "zh", "zha", "zhan", "zhang"};
    model.search("z");  // the names' pinyin is prepared once
    size_t i = 0;
    for (auto _ : state) {
        model.search(typing[i++ % typing.size()]);
        benchmark::DoNotOptimize(model.listedCount());
    }
}
BENCHMARK(BM_PickerSearchKeystroke5000)->Unit(benchmark::kMillisecond);

}  // namespace
