#pragma once
// The two device colour spaces the system draws in.
#include "Core/NSObject.h"

enum class CGColorSpaceModel : int32_t {
    Unknown = -1,
    Monochrome = 0,
    RGB = 1,
};

class CGColorSpace : public NSObject {
    PF_CLASS(CGColorSpace, NSObject)
  public:
    CGColorSpace() = default;
    explicit CGColorSpace(CGColorSpaceModel model) : model_(model) {}

    CGColorSpaceModel model() const { return model_; }
    // Colour components without alpha: 1 for grey, 3 for RGB.
    size_t numberOfComponents() const { return model_ == CGColorSpaceModel::RGB ? 3 : 1; }

  private:
    CGColorSpaceModel model_ = CGColorSpaceModel::RGB;
};

using CGColorSpaceRef = Ref<const CGColorSpace>;

// Shared instances: device spaces carry no state.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();

inline CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space) {
    return space ? space->model() : CGColorSpaceModel::Unknown;
}
inline size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space) {
    return space ? space->numberOfComponents() : 0;
}
