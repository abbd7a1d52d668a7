#pragma once
// Timed media at a URL. A file URL is probed by the media back-end on first
// use (duration, size, display turn); any other scheme is loaded through the
// asset's resource loader by the player item that plays it.
#include <mutex>
#include <optional>
#include <string>
#include "Core/Json.h"
#include "Core/NSObject.h"
#include "CoreMedia/CMTime.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Media/MediaInfo.h"

class AVAssetResourceLoader;

class AVAsset : public NSObject {
    PF_CLASS(AVAsset, NSObject)
  public:
    // kCMTimeIndefinite until known, kCMTimeInvalid when the media cannot be read.
    virtual CMTime duration() const { return kCMTimeIndefinite; }
};

class AVURLAsset : public AVAsset {
    PF_CLASS(AVURLAsset, AVAsset)
  public:
    explicit AVURLAsset(NSURL url);
    // Options are accepted and ignored (none change how the stand-in loads).
    static Ref<AVURLAsset> URLAssetWithURL(const NSURL& url, const JsonValue& options = nullptr);

    const NSURL& URL() const { return url_; }
    bool isFileURL() const { return url_.isFileURL(); }
    CMTime duration() const override;
    const Ref<AVAssetResourceLoader>& resourceLoader() const { return resourceLoader_; }

    // What the probe read from a file asset; nothing for other schemes or
    // unreadable files (`error` says why).
    std::optional<platform::MediaInfo> mediaInfo(NSError* error = nullptr) const;

  private:
    NSURL url_;
    Ref<AVAssetResourceLoader> resourceLoader_;
    mutable std::mutex mutex_;
    mutable bool probed_ = false;
    mutable std::optional<platform::MediaInfo> info_;
    mutable NSError probeError_;
};
