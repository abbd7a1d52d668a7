// What the fake video endpoint reports of an uploaded MP4: its duration from
// "moov/mvhd" and the size of its first video track from "trak/tkhd".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devhost {

struct Mp4Info {
    int64_t width = 0, height = 0;
    double seconds = 0;
};

// Reads the boxes it needs and ignores the rest; a file that is not an MP4
// or is cut short gives zeros rather than an error, since the upload itself
// is still stored.
Mp4Info readMp4Info(std::string_view bytes);
// "mm:ss" of whole seconds, rounded to nearest ("00:00" for nothing).
std::string mmss(double seconds);

}  // namespace devhost
