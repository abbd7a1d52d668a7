/*
 * Computes the encoded size for an export and hands the export itself to the codec table obtained
 * from mediaCodecs.
 */
#include "Media/MediaExporter.h"

#include <algorithm>
#include <cmath>

#include "Media/MediaCodecs.h"
#include "Media/MediaErrors.h"

namespace platform {

// A 1920×1080 source turned by 90 in a 640×480 box is measured against 480×640. The scale is
// 480/1920 = 0.25, giving 480×270, displayed as 270×480.
void MediaExporter::outputSize(int width, int height, int rotation, int maxWidth, int maxHeight,
                               int& outWidth, int& outHeight) {
    const bool turned = rotation == 90 || rotation == 270;
    // The box as the encoded (unturned) picture sees it.
    const double boxW = turned ? maxHeight : maxWidth;
    const double boxH = turned ? maxWidth : maxHeight;
    const double scale = std::min({1.0, boxW / width, boxH / height});
    // 4:2:0 needs even sides; rounding down keeps them inside the box.
    outWidth = std::max(2, int(std::floor(width * scale / 2)) * 2);
    outHeight = std::max(2, int(std::floor(height * scale / 2)) * 2);
}

bool MediaExporter::exportVideo(const ExportRequest& request, NSError* error,
                                const MediaLimits& limits) {
    // Passes no error pointer because mediaCodecs would report a decode failure; the block below
    // reports an export failure instead.
    const MediaCodecs* codecs = mediaCodecs(nullptr);
    if (!codecs) {
        if (error) {
            *error = NSError::make(AVFoundationErrorDomain, AVErrorExportFailed,
                                   "the video codecs are unavailable");
        }
        return false;
    }
    return codecs->exportVideo(request, error, limits);
}

}  // namespace platform
