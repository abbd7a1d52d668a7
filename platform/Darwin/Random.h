#pragma once
// Uniform random numbers below a bound. Unseeded it is the C library's
// arc4random_uniform; a test may seed it to make a random choice repeatable.
#include <cstdint>

namespace platform {
// A uniform value in [0, upperBound); 0 when upperBound < 2.
uint32_t arc4random_uniform(uint32_t upperBound);
}  // namespace platform

namespace platform::testing {
// Makes arc4random_uniform a repeatable sequence for `seed`.
void seedRandom(uint64_t seed);
// Back to the C library's unpredictable numbers.
void unseedRandom();
}  // namespace platform::testing
