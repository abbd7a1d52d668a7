// Costs that every layer above pays per message or per call: handing work to
// a serial queue and back, a main-loop turn, JSON frames, UTF-16 counting.
#include <benchmark/benchmark.h>

#include <atomic>

#include "Dispatch/Dispatch.h"
#include "Dispatch/Threads.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace {

void SerialQueueRoundTrip(benchmark::State& state) {
    // The queue is created once, so its creation is not timed, but a new semaphore per pass is.
    auto queue = dispatch_queue_create("bench.serial", DISPATCH_QUEUE_SERIAL);
    for (auto _ : state) {
        auto done = dispatch_semaphore_create(0);
        for (int i = 0; i < 100; ++i) dispatch_async(queue, [] {});
        // A serial queue runs its blocks in order, so this signal arrives only after the 100 empty
        // ones have finished. It counts as an item too, hence 101 below.
        dispatch_async(queue, [done] { dispatch_semaphore_signal(done); });
        dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
    }
    state.SetItemsProcessed(state.iterations() * 101);
    platform::shutdown();
}
BENCHMARK(SerialQueueRoundTrip);

void MainLoopPostAndTurn(benchmark::State& state) {
    auto& loop = platform::detail::MainLoop::instance();
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) loop.post([&ran] { ++ran; });
        loop.runTurn();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 100);
    loop.reset();
}
BENCHMARK(MainLoopPostAndTurn);

// A pushed chat frame of typical size.
const char* kFrame =
    R"({"msg_id":"1768442400123456","send_id":"10001","chatroom":"10001_10002","p":"msg",)"
    R"("body":"{\"text\":\"晚上一起吃饭吗？🙂 @小王 \"}","msg_type":100,"time":1768442400123,)"
    R"("is_del":"0","at_ids":["10002"],"uuid":"ios10001_100021768442400000","role":"1"})";

void ParseChatFrame(benchmark::State& state) {
    // Converted once, so only parsing is timed. The frame's "body" is itself JSON held in a
    // string; this parse unescapes it but does not go into its fields.
    const NSData data = NSData::fromString(kFrame);
    for (auto _ : state) {
        auto value = NSJSONSerialization::JSONObjectWithData(data);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.length()));
}
BENCHMARK(ParseChatFrame);

void Utf16LengthOfMixedText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 64; ++i) text += "消息 message 🙂 ";
    for (auto _ : state) benchmark::DoNotOptimize(utf16Length(text));
    // The rate is in UTF-8 bytes, not in the units counted. One repeat is 20 bytes but 14 UTF-16
    // units, as the emoji takes 4 bytes and 2 units, so each pass reads 1,280 bytes and counts 896
    // units.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(Utf16LengthOfMixedText);

}  // namespace
