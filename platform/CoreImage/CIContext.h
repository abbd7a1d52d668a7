#pragma once
// Renders Core Image images to CGImages, sampling nearest-neighbour.
#include "Core/Json.h"
#include "CoreImage/CIImage.h"

class CIContext : public NSObject {
    PF_CLASS(CIContext, NSObject)
  public:
    CIContext() = default;

    // Options are accepted and have no effect here.
    static Ref<CIContext> contextWithOptions(const JsonValue& options = nullptr);

    // The pixels of `image` inside `rect` (Core Image space, rounded out to
    // whole units; its top row is the image's first row). A grey grid gives
    // a DeviceGray image, white outside the grid; any other image gives
    // premultiplied ARGB, clear outside. Null for a null image, an empty
    // rect or one over 50 megapixels.
    CGImageRef createCGImage(const CIImageRef& image, CGRect rect) const;
};
