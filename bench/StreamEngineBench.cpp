// The streaming audio engine: how fast its decoder turns a 60-second MP3
// into PCM (as a multiple of real time), and the time from "play" to the
// output unit starting with its first full buffer (the wait a listener
// hears), for a local 60-second clip.
#include <lame.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRunLoop.h"
#include "Testing/Harness.h"

namespace {

namespace pt = platform::testing;
using Clock = std::chrono::steady_clock;

// Sets both the number of samples writeClip makes and the audio length credited per iteration in
// real_time_x, so the two stay in step.
constexpr double kClipSeconds = 60;

// The least a player or file provider needs here: an object that answers with a file URL. One
// instance is shared by all iterations.
class BenchAudioFile final : public QELAudioFile {
  public:
    explicit BenchAudioFile(NSURL url) : url_(std::move(url)) {}
    std::optional<NSURL> audioFileURL() const override { return url_; }

  private:
    NSURL url_;
};

// A 60-second voice-like mono MP3 at 128 kbit/s, written into the home.
std::string writeClip(const std::string& home) {
    std::vector<int16_t> pcm(size_t(kClipSeconds * 44100));
    // The two tones peak at 12000 + 4000 = 16000 at most, well inside int16_t, so the cast cannot
    // overflow.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(12000 * std::sin(2 * std::numbers::pi * 220 * double(i) / 44100) +
                         4000 * std::sin(2 * std::numbers::pi * 1330 * double(i) / 44100));
    lame_t lame = lame_init();
    // The settings must all be made before lame_init_params, which fixes the encoder's
    // configuration from them.
    lame_set_in_samplerate(lame, 44100);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    // LAME's worst case is 1.25 bytes per sample plus 7200: for 2,646,000 samples, 3,314,700
    // bytes. The clip itself comes to about 960,000 at 128 kbit/s.
    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), int(pcm.size()), out.data(),
                               int(out.size()));
    // The encoder holds back its last frames until flushed. They are appended after the first n
    // bytes, and only the space left is offered.
    n += lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
    lame_close(lame);
    const std::string path = home + "/clip.mp3";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), n);
    return path;
}

// The decoder alone, 200 ms per step, as the run loop drives it.
void BM_EngineDecodeMp3(benchmark::State& state) {
    pt::Harness harness;
    const auto file =
        std::make_shared<BenchAudioFile>(NSURL::fileURLWithPath(writeClip(harness.home())));
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Provider, item and decoder are made anew for each pass, so opening the file and setting
        // up the decoder count in the time along with decoding.
        auto provider = QELAudioFileProvider::fileProviderWithAudioFile(file);
        auto item = QELAudioPlaybackItem::playbackItemWithFileProvider(provider);
        if (!item->open()) return state.SkipWithError("open failed");
        // 35280 bytes is one 200 ms step at the 176400 bytes per second used for pcm_seconds
        // below.
        auto decoder = QELAudioDecoder::decoderWithPlaybackItem(item, 35280);
        if (!decoder || !decoder->setup()) return state.SkipWithError("decoder failed");
        // Any other result ends the pass, whether the clip is finished or decoding failed. The
        // pcm_seconds counter tells them apart: it should come out near 60.
        while (decoder->decodeOnce() == QELAudioDecoder::kSucceeded) {
            void* block = nullptr;
            uint64_t length = 0;
            decoder->lpcm()->readBytes(&block, &length);
            bytes += length;
            // The block handed out by readBytes belongs to the caller.
            std::free(block);
        }
    }
    // kIsRate divides by the measured time: 10 passes are 600 seconds of audio, and if they take 2
    // s the counter reads 300.
    state.counters["real_time_x"] =
        benchmark::Counter(kClipSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pcm_seconds"] = double(bytes) / 176400 / double(state.iterations());
}
BENCHMARK(BM_EngineDecodeMp3)->Unit(benchmark::kMillisecond);

// From play to the output unit running with a full 200 ms ring.
void BM_EnginePlayToFirstBuffer(benchmark::State& state) {
    pt::Harness harness;
    const auto file =
        std::make_shared<BenchAudioFile>(NSURL::fileURLWithPath(writeClip(harness.home())));
    auto loop = alloc<QELAudioRunLoop>();
    loop->start();
    for (auto _ : state) {
        state.PauseTiming();
        auto player = QELAudioPlayer::playerWithAudioFile(alloc<NSObject>(), file);
        loop->setCurrentPlayer(player);
        // Waits until the loop has taken up the new player, so the timed part starts at play and
        // leaves out the handover.
        while (loop->drivenPlayer() != player)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.ResumeTiming();
        loop->play();
        while (!loop->renderer()->isStarted()) std::this_thread::yield();
        state.PauseTiming();
        // Untimed. The player must be back to idle before the next iteration replaces it, or its
        // winding down would run into the next measurement.
        loop->stop();
        while (player->status() != QELAudioPlayer::kIdle)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.ResumeTiming();
    }
    // The loop gives up its player before it is shut down.
    loop->setCurrentPlayer(nullptr);
    loop->shutdown();
}
// Wall time, because the work timed is done by the run loop while this thread only waits.
BENCHMARK(BM_EnginePlayToFirstBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
