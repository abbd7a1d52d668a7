// Video on the FFmpeg back-end, on a generated 10 s 1280x720 H.264/AAC clip:
// how long a thumbnail takes (the chat's frame at 6/60 s, turned as
// displayed, and one from the middle, which needs decoding from the keyframe
// before it), and how long the 640x480 export takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Media/MediaBackend.h"
#include "Media/MediaExporter.h"
#include "platform/Media/TestVideo.h"

namespace {

constexpr double kClipSeconds = 10;

// The clip, made once per run in a temporary folder removed at exit.
struct Clip {
    std::string folder;
    std::string path;
    Clip() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "pc-media-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return;
        folder = tmpl;
        platform::testing::TestVideoSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.seconds = kClipSeconds;
        // A phone's keyframe spacing: about every two seconds.
        spec.gop = 60;
        std::string why;
        if (platform::testing::writeTestVideo(folder + "/clip.mp4", spec, why))
            path = folder + "/clip.mp4";
        else
            std::fprintf(stderr, "cannot make the clip: %s\n", why.c_str());
    }
    ~Clip() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

const Clip& clip() {
    static Clip c;
    return c;
}

void thumbnailAt(benchmark::State& state, double seconds) {
    const std::string& path = clip().path;
    if (path.empty()) {
        state.SkipWithError("no clip");
        return;
    }
    platform::FrameRequest request;
    request.seconds = seconds;
    request.applyTransform = true;
    for (auto _ : state) {
        auto frame = platform::MediaBackend::frameAtTime(path, request);
        if (!frame) {
            state.SkipWithError("no frame");
            return;
        }
        benchmark::DoNotOptimize(frame->image);
    }
}

void BM_ThumbnailAtSixSixtieths(benchmark::State& state) {
    thumbnailAt(state, 6.0 / 60);
}
BENCHMARK(BM_ThumbnailAtSixSixtieths)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailMidGop(benchmark::State& state) {
    // 1.9 s: 57 frames after the keyframe at 0.
    thumbnailAt(state, 1.9);
}
BENCHMARK(BM_ThumbnailMidGop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export640x480(benchmark::State& state) {
    const std::string& path = clip().path;
    if (path.empty()) {
        state.SkipWithError("no clip");
        return;
    }
    const std::string out = clip().folder + "/export.mp4";
    for (auto _ : state) {
        std::remove(out.c_str());
        NSError error;
        if (!platform::MediaExporter::exportVideo({.sourcePath = path, .outputPath = out},
                                                  &error)) {
            state.SkipWithError(error.localizedDescription.c_str());
            return;
        }
    }
    // Seconds of clip per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(kClipSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Export640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
