#pragma once
// What a probe learns about a media file, and the limits that outside data
// (chat media, streamed bytes) must stay within before anything decodes it.
#include <cstdint>
#include <vector>
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"

namespace platform {

struct MediaLimits {
    // A chat video is minutes long; hours mean a broken or hostile header.
    double maxDurationSeconds = 4 * 3600;
    // Each side of the picture, in pixels.
    int maxDimension = 8192;
    // Frames the container may declare for its video track.
    int64_t maxFrameCount = 4 * 3600 * 120;
    // Frames decoded to reach one requested time (from the keyframe before it).
    int maxFramesPerSeek = 1200;
};

struct MediaInfo {
    double durationSeconds = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    // Encoded picture size.
    int width = 0;
    int height = 0;
    // Clockwise turn the picture needs for display: 0, 90, 180 or 270.
    int rotationDegrees = 0;
    double frameRate = 0;
    int64_t frameCount = 0;
    // Seconds from the start of the video track, ascending.
    std::vector<double> keyframeTimes;

    // The size as displayed, after the turn.
    CGSize displaySize() const;
    // The track's preferred transform: the turn, moved back into the first
    // quadrant so it maps the encoded rectangle onto the displayed one.
    CGAffineTransform preferredTransform() const;
};

}  // namespace platform
