#pragma once
// Exports a file asset in a preset: 640x480 transcodes to H.264/AAC MP4
// fitting 640×480 with the aspect kept. The work runs on a background queue,
// and so does the completion handler, as on the device; the session keeps
// itself alive until the handler has run.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

class AVAsset;

inline constexpr const char* AVAssetExportPreset640x480 = "AVAssetExportPreset640x480";
inline constexpr const char* AVFileTypeMPEG4 = "public.mpeg-4";

enum class AVAssetExportSessionStatus {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

class AVAssetExportSession : public NSObject {
    PF_CLASS(AVAssetExportSession, NSObject)
  public:
    AVAssetExportSession() = default;
    // Null for a preset the stand-in does not offer.
    static Ref<AVAssetExportSession> exportSessionWithAsset(const Ref<AVAsset>& asset,
                                                            const std::string& presetName);

    const std::string& presetName() const { return presetName_; }
    std::optional<NSURL> outputURL() const;
    void setOutputURL(const NSURL& url);
    std::string outputFileType() const;
    void setOutputFileType(std::string type);
    bool shouldOptimizeForNetworkUse() const { return optimize_; }
    void setShouldOptimizeForNetworkUse(bool optimize) { optimize_ = optimize; }

    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    void cancelExport();
    AVAssetExportSessionStatus status() const { return status_.load(); }
    std::optional<NSError> error() const;

  private:
    void finish(AVAssetExportSessionStatus status, std::optional<NSError> error);

    Ref<AVAsset> asset_;
    std::string presetName_;
    mutable std::mutex mutex_;
    std::optional<NSURL> outputURL_;
    std::string outputFileType_;
    std::optional<NSError> error_;
    std::atomic<bool> optimize_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<AVAssetExportSessionStatus> status_{AVAssetExportSessionStatus::Unknown};
};
