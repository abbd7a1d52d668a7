#pragma once
// Transcodes a video to H.264/AAC in an MP4 whose displayed picture fits a
// box (640×480 for the export preset), keeping the aspect and the display
// turn, never enlarging. Runs on the calling thread; `cancel` is polled
// between packets.
#include <atomic>
#include <string>
#include "Foundation/NSError.h"
#include "Media/MediaInfo.h"

namespace platform {

struct ExportRequest {
    std::string sourcePath;
    std::string outputPath;
    int maxWidth = 640;
    int maxHeight = 480;
    // The header before the media data, so the file plays while it downloads.
    bool optimizeForNetworkUse = false;
    const std::atomic<bool>* cancel = nullptr;
};

class MediaExporter {
  public:
    // True when the output is complete; otherwise the partial output is
    // removed and `error` says why (AVErrorEncoderNotFound when this FFmpeg
    // has no H.264 encoder).
    static bool exportVideo(const ExportRequest& request, NSError* error = nullptr,
                            const MediaLimits& limits = {});
    // The encoded output size for a source of `width` × `height` turned by
    // `rotation` degrees: the displayed picture fits the box; sides even.
    static void outputSize(int width, int height, int rotation, int maxWidth, int maxHeight,
                           int& outWidth, int& outHeight);
};

}  // namespace platform
