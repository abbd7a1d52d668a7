/*
 * Finds the duration and picture size of an MP4 by walking its nested boxes in memory. readMp4Info
 * asks `child` for "moov", then for "mvhd" and each "trak" within it, and `be` decodes the
 * numbers. The views point into the caller's bytes and copy nothing.
 */
#include "devhost/Mp4Info.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace devhost {
namespace {

// Big-endian read of up to 8 bytes. It doesn't check the range; callers do.
uint64_t be(std::string_view b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The payload of the first child box of `type` in `b`, or nothing. Sizes
// come from outside data, so each one is checked against what is left.
std::optional<std::string_view> child(std::string_view b, std::string_view type,
                                      size_t* from = nullptr) {
    size_t at = from ? *from : 0;
    while (at + 8 <= b.size()) {
        uint64_t size = be(b, at, 4);
        size_t header = 8;
        if (size == 1) {
            if (at + 16 > b.size()) return std::nullopt;
            size = be(b, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = b.size() - at;
        }
        // Comparing with the bytes left avoids overflow in `at + size`, and a size of at least the
        // header makes the loop move forward.
        if (size < header || size > b.size() - at) return std::nullopt;
        const std::string_view name = b.substr(at + 4, 4);
        const size_t next = at + static_cast<size_t>(size);
        if (name == type) {
            if (from) *from = next;
            return b.substr(at + header, static_cast<size_t>(size) - header);
        }
        at = next;
    }
    return std::nullopt;
}

}  // namespace

Mp4Info readMp4Info(std::string_view bytes) {
    Mp4Info info;
    auto moov = child(bytes, "moov");
    if (!moov) return info;
    if (auto mvhd = child(*moov, "mvhd"); mvhd && !mvhd->empty()) {
        const bool v1 = (*mvhd)[0] == 1;
        // Version 1 has 8-byte times and duration in place of 4-byte ones, so the time scale sits
        // at 4 + 8 + 8 = 20 instead of 4 + 4 + 4 = 12.
        const size_t scaleAt = v1 ? 20 : 12, need = scaleAt + 4 + (v1 ? 8 : 4);
        if (mvhd->size() >= need) {
            const uint64_t scale = be(*mvhd, scaleAt, 4);
            const uint64_t duration = be(*mvhd, scaleAt + 4, v1 ? 8 : 4);
            if (scale > 0)
                info.seconds = static_cast<double>(duration) / static_cast<double>(scale);
        }
    }
    // The first track with a picture size is the video track: sound tracks
    // carry zero width and height.
    size_t from = 0;
    while (auto trak = child(*moov, "trak", &from)) {
        auto tkhd = child(*trak, "tkhd");
        if (!tkhd || tkhd->size() < 8) continue;
        // Width and height are the last 8 bytes, in 16.16 fixed point: 0x07800000 >> 16 is 1920.
        const int64_t w = static_cast<int64_t>(be(*tkhd, tkhd->size() - 8, 4) >> 16);
        const int64_t h = static_cast<int64_t>(be(*tkhd, tkhd->size() - 4, 4) >> 16);
        if (w > 0 && h > 0) {
            info.width = w;
            info.height = h;
            break;
        }
    }
    return info;
}

std::string mmss(double seconds) {
    // Minutes don't roll into hours: 59.6 gives "01:00" and 3725 gives "62:05".
    const long total = seconds > 0 ? std::lround(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace devhost
