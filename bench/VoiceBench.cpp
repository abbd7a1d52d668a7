// Voice where a user feels it: the MP3 writer's time per half-second
// capture buffer (the file queue must keep far ahead of the microphone),
// stop-to-finish after a 60-second recording (the wait between "发送" and the
// message), and tap-to-playing for a local 60-second clip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "AudioToolbox/PcmSource.h"
#include "Automation/ClockPump.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderMP3Encoder.h"
#include "Testing/Harness.h"

namespace {

namespace pt = platform::testing;
using Clock = std::chrono::steady_clock;

// Half a second of a voice-like tone at 44.1 kHz, mono.
NSData halfSecond() {
    std::vector<int16_t> pcm(22050);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(12000 * std::sin(2 * std::numbers::pi * 220 * double(i) / 44100) +
                         4000 * std::sin(2 * std::numbers::pi * 1330 * double(i) / 44100));
    return NSData(pcm.data(), pcm.size() * 2);
}

// The writer's work for one capture buffer (target: under 5 ms, 100 × real time).
void BM_Mp3WriterPerHalfSecondBuffer(benchmark::State& state) {
    pt::Harness harness;
    auto recorder = alloc<QELAudioRecorder>();
    recorder->setEncoderType(QELAudioRecorder::kMP3);
    const NSData buffer = halfSecond();
    QELAudioRecorderMP3Encoder writer;
    (void)writer.createFileAtPath(*recorder, harness.home() + "/bench.mp3");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            writer.writeFileData(*recorder, buffer, nullptr, AudioTimeStamp{}, 22050, nullptr));
    writer.completedRecordWithError(*recorder, nullptr);
    state.counters["real_time_x"] =
        benchmark::Counter(0.5 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3WriterPerHalfSecondBuffer)->Unit(benchmark::kMillisecond);

// From stopRecording to the finish notification after 60 s captured on the
// virtual clock (target: under 50 ms).
void BM_StopToFinishAfterSixtySeconds(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        pt::Harness harness;
        platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(300, 0.5));
        auto recorder = alloc<QELAudioRecorder>();
        recorder->setEncoderType(QELAudioRecorder::kMP3);
        bool finished = false;
        recorder->recordFinishBlock = [&](QELAudioRecorder&) { finished = true; };
        recorder->startRecording();
        automation::advanceVirtual(59.9);
        // The writes of the buffers captured so far are done, as they would
        // be when capture runs in real time.
        dispatch_sync(recorder->recordOperationQueue(), [] {});
        state.ResumeTiming();
        recorder->stopRecording();
        benchmark::DoNotOptimize(finished);
    }
}
BENCHMARK(BM_StopToFinishAfterSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

// From play to status 0 for a local 60-second clip (target: under 50 ms).
void BM_TapToPlayingLocalSixtySecondClip(benchmark::State& state) {
    pt::Harness harness;
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(300, 0.5));
    auto recorder = alloc<QELAudioRecorder>();
    recorder->setEncoderType(QELAudioRecorder::kMP3);
    recorder->startRecording();
    automation::advanceVirtual(60);
    recorder->stopRecording();
    auto message = alloc<KBChatBaseMessage>();
    message->localaddress = recorder->filePath() + "/" + recorder->filename();
    for (auto _ : state) {
        auto player = QELAudioPlayer::playerWithAudioFile(message);
        player->play();
        if (player->status() != QELAudioPlayer::kPlaying) state.SkipWithError("did not play");
        // Stopping and releasing the player is not part of the tap; nor is
        // the rest of the clip still decoding on its own thread, which
        // would otherwise pile up over quick iterations.
        state.PauseTiming();
        player->stop();
        player.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TapToPlayingLocalSixtySecondClip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
