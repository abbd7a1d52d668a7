#pragma once
// Reading MediaInfo out of an opened demuxer, shared by the probe, the frame
// decoder and the exporter so that all three apply the same limits.
#include <optional>
#include <string>
#include "Media/MediaInfo.h"

struct AVFormatContext;
struct AVStream;

namespace platform::detail {

// The info of `fmt`, or nothing with a reason in `why` when a limit is
// exceeded or there is nothing playable.
std::optional<MediaInfo> readMediaInfo(AVFormatContext* fmt, const MediaLimits& limits,
                                       std::string& why);
// Clockwise display turn from the stream's display matrix: 0, 90, 180, 270.
int streamRotation(const AVStream* stream);
// Seconds of `pts` from the stream's start.
double streamSeconds(const AVStream* stream, int64_t pts);

}  // namespace platform::detail
