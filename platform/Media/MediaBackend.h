#pragma once
// The media back-end on FFmpeg: probes a file or a byte buffer for duration,
// picture size and rotation, and decodes the frame shown at a given time as
// a CGImage. Everything it reads is treated as outside data and held to
// MediaLimits. Thread-safe: every call opens its own demuxer.
#include <cstdint>
#include <optional>
#include <string>
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Media/MediaInfo.h"

namespace platform {

struct FrameRequest {
    double seconds = 0;
    // Turn the picture by the track's rotation (as displayed).
    bool applyTransform = false;
    // Scale the pixels by the sample aspect ratio (clean/production aperture);
    // false keeps the encoded pixels.
    bool applyAspectRatio = false;
    // Fit within this size (after the turn), never enlarging; zero: no limit.
    CGSize maximumSize = CGSize{0, 0};
};

struct MediaFrame {
    Ref<const CGImage> image;
    // The presentation time of the decoded frame, from the video's start.
    double actualSeconds = 0;
};

class MediaBackend {
  public:
    static std::optional<MediaInfo> probeFile(const std::string& path, NSError* error = nullptr,
                                              const MediaLimits& limits = {});
    static std::optional<MediaInfo> probeBytes(const uint8_t* data, size_t size,
                                               NSError* error = nullptr,
                                               const MediaLimits& limits = {});
    // The frame on screen at `request.seconds` (the last one starting at or
    // before it; the first frame for earlier times, the last for later ones).
    static std::optional<MediaFrame> frameAtTime(const std::string& path,
                                                 const FrameRequest& request,
                                                 NSError* error = nullptr,
                                                 const MediaLimits& limits = {});
};

}  // namespace platform
