/*
 * Fetches a single frame of a file asset through the media backend, synchronously on the calling
 * thread. The generator's settings are read anew for each frame, and a null result means failure.
 */
#include "AVFoundation/AVAssetImageGenerator.h"

#include <cmath>

#include "AVFoundation/AVURLAsset.h"
#include "Media/MediaBackend.h"
#include "Media/MediaErrors.h"

Ref<AVAssetImageGenerator> AVAssetImageGenerator::assetImageGeneratorWithAsset(
    const Ref<AVAsset>& asset) {
    auto generator = alloc<AVAssetImageGenerator>();
    generator->asset_ = asset;
    return generator;
}

CGImageRef AVAssetImageGenerator::copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime,
                                                    NSError* error) {
    auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    // A null asset fails the cast and gets the same error as one that is not a file.
    if (!urlAsset || !urlAsset->isFileURL()) {
        setError(error, NSError::make(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized,
                                      "frames come from file assets only"));
        return nullptr;
    }
    const double seconds = CMTimeGetSeconds(requestedTime);
    // An invalid or indefinite CMTime converts to NaN or infinity, which cannot be used as a
    // position.
    if (!std::isfinite(seconds)) {
        setError(error, NSError::make(AVFoundationErrorDomain, AVErrorUnknown,
                                      "the requested time is not a number"));
        return nullptr;
    }
    platform::FrameRequest request;
    request.seconds = seconds;
    request.applyTransform = appliesPreferredTrackTransform_;
    request.applyAspectRatio = apertureMode_ != AVAssetImageGeneratorApertureModeEncodedPixels;
    request.maximumSize = maximumSize_;
    auto frame = platform::MediaBackend::frameAtTime(urlAsset->URL().path(), request, error);
    if (!frame) return nullptr;
    // Written on success only. At timescale 600 a frame at 1.5 seconds is reported as 900/600.
    if (actualTime) *actualTime = CMTimeMakeWithSeconds(frame->actualSeconds, 600);
    return frame->image;
}
