#include "Darwin/Random.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {
std::mutex g_mutex;
std::optional<uint64_t> g_state;  // seeded generator state, when seeded

// splitmix64: small, fast and the same on every platform, unlike the
// standard library's distributions.
uint64_t nextSeeded(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

namespace platform {
uint32_t arc4random_uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    {
        std::lock_guard lock(g_mutex);
        if (g_state) {
            // Rejection keeps the result unbiased: drop the low values that
            // would make some remainders more likely than others.
            const uint32_t threshold = uint32_t(-upperBound) % upperBound;
            for (;;) {
                const uint32_t r = uint32_t(nextSeeded(*g_state) >> 32);
                if (r >= threshold) return r % upperBound;
            }
        }
    }
    return ::arc4random_uniform(upperBound);
}
}  // namespace platform

namespace platform::testing {
void seedRandom(uint64_t seed) {
    std::lock_guard lock(g_mutex);
    g_state = seed;
}
void unseedRandom() {
    std::lock_guard lock(g_mutex);
    g_state.reset();
}
}  // namespace platform::testing
