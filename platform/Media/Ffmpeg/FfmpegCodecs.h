/*
 * Declares plain functions that probe a file or a byte buffer, fetch one frame and export a video,
 * all under limits that the caller passes in.
 */
#pragma once
// The FFmpeg implementations behind the MediaCodecs table.
#include "Media/MediaCodecs.h"

namespace platform {

std::optional<MediaInfo> ffmpegProbeFile(const std::string& path, NSError* error,
                                         const MediaLimits& limits);
std::optional<MediaInfo> ffmpegProbeBytes(const uint8_t* data, size_t size, NSError* error,
                                          const MediaLimits& limits);
std::optional<MediaFrame> ffmpegFrameAtTime(const std::string& path, const FrameRequest& request,
                                            NSError* error, const MediaLimits& limits);
// Returns false with the reason passed on through `error`; an output file that already exists is
// left as it was.
bool ffmpegExportVideo(const ExportRequest& request, NSError* error, const MediaLimits& limits);

}  // namespace platform
