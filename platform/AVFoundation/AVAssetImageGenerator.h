#pragma once
// Still frames of a file asset, decoded by the media back-end: the frame on
// screen at the requested time, optionally turned as displayed and fitted
// into a maximum size.
#include <string>
#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "CoreMedia/CMTime.h"
#include "Foundation/NSError.h"

class AVAsset;

inline constexpr const char* AVAssetImageGeneratorApertureModeCleanAperture = "CleanAperture";
inline constexpr const char* AVAssetImageGeneratorApertureModeProductionAperture =
    "ProductionAperture";
inline constexpr const char* AVAssetImageGeneratorApertureModeEncodedPixels = "EncodedPixels";

class AVAssetImageGenerator : public NSObject {
    PF_CLASS(AVAssetImageGenerator, NSObject)
  public:
    AVAssetImageGenerator() = default;
    static Ref<AVAssetImageGenerator> assetImageGeneratorWithAsset(const Ref<AVAsset>& asset);

    const Ref<AVAsset>& asset() const { return asset_; }
    bool appliesPreferredTrackTransform() const { return appliesPreferredTrackTransform_; }
    void setAppliesPreferredTrackTransform(bool applies) {
        appliesPreferredTrackTransform_ = applies;
    }
    const std::string& apertureMode() const { return apertureMode_; }
    void setApertureMode(std::string mode) { apertureMode_ = std::move(mode); }
    // Zero: the frame's own size.
    CGSize maximumSize() const { return maximumSize_; }
    void setMaximumSize(CGSize size) { maximumSize_ = size; }

    // The frame at `requestedTime`; `actualTime` gets the time of the frame
    // returned. Null with `error` set when the asset cannot be decoded.
    CGImageRef copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, NSError* error);

  private:
    Ref<AVAsset> asset_;
    bool appliesPreferredTrackTransform_ = false;
    std::string apertureMode_ = AVAssetImageGeneratorApertureModeCleanAperture;
    CGSize maximumSize_{0, 0};
};
