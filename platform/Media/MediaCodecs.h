#pragma once
// The table of entry points of the video codec back-end. The back-end lives
// in the "pc_ffmpeg.so" module beside the program and is opened on first use
// (or is linked in directly, as test programs do); MediaBackend and
// MediaExporter forward to it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Media/MediaBackend.h"
#include "Media/MediaExporter.h"

namespace platform {

struct MediaCodecs {
    std::optional<MediaInfo> (*probeFile)(const std::string& path, NSError* error,
                                          const MediaLimits& limits);
    std::optional<MediaInfo> (*probeBytes)(const uint8_t* data, size_t size, NSError* error,
                                           const MediaLimits& limits);
    std::optional<MediaFrame> (*frameAtTime)(const std::string& path, const FrameRequest& request,
                                             NSError* error, const MediaLimits& limits);
    bool (*exportVideo)(const ExportRequest& request, NSError* error, const MediaLimits& limits);
};

// The module's file name and the name of its entry point.
inline constexpr const char* kMediaCodecsModule = "pc_ffmpeg.so";
inline constexpr const char* kMediaCodecsEntry = "pc_media_codecs";

// The back-end, opened once; nullptr when it cannot be opened (the reason
// is logged once, and `error`, if given, says the codecs are unavailable).
const MediaCodecs* mediaCodecs(NSError* error);

}  // namespace platform

// The entry point the back-end defines.
extern "C" const platform::MediaCodecs* pc_media_codecs();
