// The image cache's two hits, as a list cell asks for an avatar:
//  - memory hit: imageFromMemoryCacheForKey of an image kept in memory;
//  - disk hit: imageFromDiskCacheForKey of an entry on disk after the
//    memory part was emptied (read, decode, keep in memory), for a 120×120
//    JPEG and a 120×120 PNG with alpha.
// Both over 200 keys in turn, so the lookups are not all of one entry.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ImageIO/ImageEncoder.h"
#include "Kits/RemoteImage/ImageCache.h"
#include "Testing/Harness.h"

namespace {

constexpr int kKeys = 200;

void ensureEnvironment() {
    static platform::testing::Harness harness;
}

ImageFrame frameOf(int size, bool alpha) {
    ImageFrame f;
    f.width = size;
    f.height = size;
    f.pixels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint32_t a = alpha ? static_cast<uint32_t>(128 + (x % 128)) : 255;
            const uint32_t r = (x * 2) % 256 * a / 255, g = (y * 2) % 256 * a / 255,
                           b = ((x + y) % 256) * a / 255;
            f.pixels[static_cast<size_t>(y) * size + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return f;
}

std::string keyOf(int i) {
    return "http://127.0.0.1:8080/avatar/" + std::to_string(i) + ".img";
}

Ref<ImageCache> filledCache(const char* nameSpace, bool alpha) {
    ensureEnvironment();
    auto cache = alloc<ImageCache>(nameSpace);
    const ImageFrame frame = frameOf(120, alpha);
    auto data = alpha ? ImageEncoder::encodePNG(frame) : ImageEncoder::encodeJPEG(frame, 0.9);
    std::vector<uint8_t> bytes(data->bytes(), data->bytes() + data->length());
    auto image = UIImage::imageWithData(*data);
    for (int i = 0; i < kKeys; ++i) cache->storeImage(image, bytes, keyOf(i), true);
    return cache;
}

void BM_MemoryHit(benchmark::State& state) {
    auto cache = filledCache("BenchMemory", false);
    int i = 0;
    for (auto _ : state) {
        auto image = cache->imageFromMemoryCacheForKey(keyOf(i));
        benchmark::DoNotOptimize(image);
        if (!image) state.SkipWithError("memory miss");
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(BM_MemoryHit);

void diskHit(benchmark::State& state, const char* nameSpace, bool alpha) {
    auto cache = filledCache(nameSpace, alpha);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache->clearMemory();
        state.ResumeTiming();
        auto image = cache->imageFromDiskCacheForKey(keyOf(i));
        benchmark::DoNotOptimize(image);
        if (!image) state.SkipWithError("disk miss");
        i = (i + 1) % kKeys;
    }
}

void BM_DiskHitJPEG(benchmark::State& state) {
    diskHit(state, "BenchDiskJPEG", false);
}
BENCHMARK(BM_DiskHitJPEG);

void BM_DiskHitPNG(benchmark::State& state) {
    diskHit(state, "BenchDiskPNG", true);
}
BENCHMARK(BM_DiskHitPNG);

}  // namespace
