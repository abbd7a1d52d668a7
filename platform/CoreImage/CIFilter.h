#pragma once
// Core Image filters. The one filter the app uses is "CIQRCodeGenerator":
// its "inputMessage" (bytes) becomes a QR symbol at the
// "inputCorrectionLevel" "L", "M" (the default), "Q" or "H", output as a
// grid of one grey sample per module (black 0, white 255) with one module of
// white quiet zone around it.
#include <optional>
#include <string>
#include <string_view>

#include "CoreImage/CIImage.h"
#include "Foundation/NSData.h"

inline constexpr const char* kCIInputMessageKey = "inputMessage";
inline constexpr const char* kCIInputCorrectionLevelKey = "inputCorrectionLevel";

class CIFilter : public NSObject {
    PF_CLASS(CIFilter, NSObject)
  public:
    CIFilter() = default;

    // Null for a filter this platform does not have.
    static Ref<CIFilter> filterWithName(std::string_view name);

    const std::string& name() const { return name_; }
    // Back to the default settings: no message, level "M".
    void setDefaults();
    // Keys other than the filter's inputs are ignored (with a warning).
    void setValue(const NSData& value, std::string_view key);
    void setValue(std::string_view value, std::string_view key);

    // The symbol; null without a message, for a message no symbol can hold,
    // or for a correction level other than L, M, Q and H.
    CIImageRef outputImage() const;

  private:
    std::string name_;
    std::optional<NSData> message_;
    std::string correctionLevel_ = "M";
};
