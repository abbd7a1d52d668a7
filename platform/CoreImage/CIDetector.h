#pragma once
// Finds QR codes in Core Image images (zxing-cpp, QR only).
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.h"
#include "CoreImage/CIContext.h"

inline constexpr const char* CIDetectorTypeQRCode = "CIDetectorTypeQRCode";
inline constexpr const char* CIDetectorAccuracy = "CIDetectorAccuracy";
inline constexpr const char* CIDetectorAccuracyHigh = "CIDetectorAccuracyHigh";
inline constexpr const char* CIDetectorAccuracyLow = "CIDetectorAccuracyLow";
inline constexpr const char* CIFeatureTypeQRCode = "QRCode";

class CIFeature : public NSObject {
    PF_CLASS(CIFeature, NSObject)
  public:
    CIFeature() = default;
    virtual std::string type() const { return {}; }
    // Where the feature lies, in the image's Core Image space.
    CGRect bounds() const { return bounds_; }

  protected:
    CGRect bounds_ = CGRectZero;
};

class CIQRCodeFeature : public CIFeature {
    PF_CLASS(CIQRCodeFeature, CIFeature)
  public:
    CIQRCodeFeature() = default;
    CIQRCodeFeature(std::string message, CGRect bounds) : messageString_(std::move(message)) {
        bounds_ = bounds;
    }
    std::string type() const override { return CIFeatureTypeQRCode; }
    // The decoded text (UTF-8).
    const std::string& messageString() const { return messageString_; }

  private:
    std::string messageString_;
};

class CIDetector : public NSObject {
    PF_CLASS(CIDetector, NSObject)
  public:
    CIDetector() = default;

    // Null for a type other than CIDetectorTypeQRCode. Options:
    // {CIDetectorAccuracy: CIDetectorAccuracyHigh | …Low} (high searches
    // harder).
    static Ref<CIDetector> detectorOfType(std::string_view type, const Ref<CIContext>& context,
                                          const JsonValue& options = nullptr);

    // Every QR code found in the image's extent; empty for a null image.
    std::vector<Ref<CIFeature>> featuresInImage(const CIImageRef& image) const;

  private:
    Ref<CIContext> context_;
    bool highAccuracy_ = false;
};
