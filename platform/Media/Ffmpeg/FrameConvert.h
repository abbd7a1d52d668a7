#pragma once
// Decoded video frames to CGImages: scaled with swscale, then turned by a
// quarter-turn multiple when the display needs it.
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

struct AVFrame;

namespace platform::detail {

struct FrameLayout {
    int rotationDegrees = 0;   // clockwise: 0, 90, 180, 270
    double pixelAspect = 1;    // width of one pixel over its height
    CGSize maximumSize{0, 0};  // after the turn; zero: no limit
};

// The output size (before the turn) for a frame of `width` × `height`.
void fitFrameSize(int width, int height, const FrameLayout& layout, int& outWidth, int& outHeight);
Ref<const CGImage> convertFrame(const AVFrame* frame, const FrameLayout& layout);

}  // namespace platform::detail
