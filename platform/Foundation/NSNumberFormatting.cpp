/*
 * Turns a double into text, settling NaN, infinities and zero before std::to_chars picks the
 * digits.
 */
#include "Foundation/NSNumberFormatting.h"

#include <charconv>
#include <cmath>

std::string NSNumberFormatting::plain(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Catches -0.0 too, and keeps zero out of the exponent branch.
    if (value == 0) return "0";
    char buf[64];
    const double mag = std::fabs(value);
    const auto fmt =
        (mag >= 1e21 || mag < 1e-6) ? std::chars_format::scientific : std::chars_format::fixed;
    const auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
    return std::string(buf, res.ptr);
}
