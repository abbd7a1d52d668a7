/*
 * Probes a file asset at most once and answers both its media info and its duration from the kept
 * result; other schemes get an error or an indefinite duration without a probe.
 */
#include "AVFoundation/AVURLAsset.h"

#include "AVFoundation/AVAssetResourceLoader.h"
#include "Media/MediaBackend.h"
#include "Media/MediaErrors.h"

AVURLAsset::AVURLAsset(NSURL url)
    : url_(std::move(url)), resourceLoader_(alloc<AVAssetResourceLoader>()) {}

Ref<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url, const JsonValue& options) {
    return alloc<AVURLAsset>(url);
}

std::optional<platform::MediaInfo> AVURLAsset::mediaInfo(NSError* error) const {
    if (!isFileURL()) {
        setError(error, NSError::make(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized,
                                      "not a file asset"));
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    // The flag, not info_, decides, so a failed probe isn't repeated and later callers get the
    // kept error. Concurrent callers wait on the lock.
    if (!probed_) {
        info_ = platform::MediaBackend::probeFile(url_.path(), &probeError_);
        probed_ = true;
    }
    if (!info_) setError(error, probeError_);
    return info_;
}

CMTime AVURLAsset::duration() const {
    if (!isFileURL()) return kCMTimeIndefinite;
    auto info = mediaInfo();
    if (!info) return kCMTimeInvalid;
    return CMTimeMakeWithSeconds(info->durationSeconds, 600);
}
