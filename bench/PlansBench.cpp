// Plans and shared slips: reading a plan body with 1,000 history entries,
// the multiple-mode recount of a 100-line slip after one change, and
// appending a page of forecasts to a records list grown to 500 rows.
#include <benchmark/benchmark.h>

#include "modules/plans/Model/KBPlanNowIssue.h"
#include "modules/plans/Model/KBPlanRecords.h"
#include "modules/plans/Model/KBStakeEditing.h"

namespace {

// Times three steps of the plans model on data built in memory, with no screen or network. The
// plan body is built once, outside the loop, as nested JSON text: each history entry is dumped to
// a string, and the array of those strings is dumped again into playHistory. The slip benchmark
// keeps one working copy through all its iterations, while the paging benchmark starts each
// iteration with a new list.
std::string planBody(int entries) {
    JsonValue history = JsonValue::array();
    for (int i = 0; i < entries; ++i)
        history.push_back(JsonValue{{"isPrize", std::to_string(i % 3)},
                                    {"issue", std::to_string(20261217000 + i)},
                                    {"predictionResult", "1 3 5"},
                                    {"playType", "定位胆"},
                                    {"cardDisplayMode", i % 2 ? "1" : "0"}}
                              .dump());
    JsonValue bets = JsonValue::array({JsonValue{{"lotteryName", "重庆时时彩"}}.dump()});
    return JsonValue{{"playId", "P1"},
                     {"playName", "稳中求胜"},
                     {"totalWinRate", "68"},
                     {"todayWinRate", "75"},
                     {"describePlay", "说明"},
                     {"betPlay", bets.dump()},
                     {"playHistory", history.dump()}}
        .dump();
}

void BM_ReadPlanBody1000(benchmark::State& state) {
    const std::string body = planBody(1000);
    for (auto _ : state) {
        auto plan = KBPlanDataModel::cofigJson(body);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ReadPlanBody1000)->Unit(benchmark::kMillisecond);

void BM_RecountSlip100(benchmark::State& state) {
    KBShareZDModel slip;
    slip.betType = "2";
    for (int i = 0; i < 100; ++i) {
        KBShareZDItemModel line;
        line.bettingCount = "3";
        line.graduationCount = "2";
        line.bettingUnit = i % 3 == 0 ? "0.1" : "1";
        line.bettingAmount = "12.00";
        slip.itemDatas.push_back(line);
        // itemDatas and betDetail are filled in step, so index i in both belongs to the same bet:
        // index 0 is labelled 第1注.
        slip.betDetail.push_back("第" + std::to_string(i + 1) + "注");
    }
    KBShareZDModel copy = kb_workingCopy(slip);
    KBStakeRow row;
    row.multiple = true;
    row.fill(copy, 0);
    for (auto _ : state) {
        row.add(copy, 0);
        benchmark::DoNotOptimize(kb_recount(copy, "2"));
    }
}
BENCHMARK(BM_RecountSlip100)->Unit(benchmark::kMicrosecond);

void BM_AppendPageTo500Rows(benchmark::State& state) {
    JsonValue rows = JsonValue::array();
    for (int i = 0; i < 10; ++i)
        rows.push_back(JsonValue{{"isPrize", "1"},
                                 {"predictionResult", "1 3 5"},
                                 {"lotteryCode", "CQSSC"},
                                 {"issue", std::to_string(20261217000 + i)},
                                 {"gameName", "重庆时时彩"},
                                 {"openNumber", "1 2 3 4 5"}});
    const JsonValue data{{"rows", rows}};
    for (auto _ : state) {
        state.PauseTiming();
        // 490 default rows plus the page of 10 make the 500. Building them is paused, but the list
        // is destroyed at the end of the loop body, with the timer running.
        std::vector<KBPlanNowIssueItemMode> list(490);
        state.ResumeTiming();
        const KBPlanNowIssueListMode page = KBPlanNowIssueListMode::from(data);
        // A vector built with 490 elements normally has no spare room, so this insert usually
        // includes moving the old rows to a larger block.
        list.insert(list.end(), page.rows.begin(), page.rows.end());
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_AppendPageTo500Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
