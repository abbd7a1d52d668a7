/*
 * Derives the displayed size and the matching transform from the encoded size and the rotation.
 */
#include "Media/MediaInfo.h"

namespace platform {

CGSize MediaInfo::displaySize() const {
    if (rotationDegrees == 90 || rotationDegrees == 270)
        return CGSize{CGFloat(height), CGFloat(width)};
    return CGSize{CGFloat(width), CGFloat(height)};
}

CGAffineTransform MediaInfo::preferredTransform() const {
    const CGFloat w = width, h = height;
    // For 90 the matrix gives x' = h - y and y' = x, so the encoded corner (0, 0) lands at (h, 0),
    // the top right.
    switch (rotationDegrees) {
        case 90:
            return CGAffineTransform{0, 1, -1, 0, h, 0};
        case 180:
            return CGAffineTransform{-1, 0, 0, -1, w, h};
        case 270:
            return CGAffineTransform{0, -1, 1, 0, 0, w};
        default:
            return CGAffineTransformIdentity;
    }
}

}  // namespace platform
