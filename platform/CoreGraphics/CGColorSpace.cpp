/*
 * Keeps one shared instance per device space, built on the first call and reused by later ones.
 */
#include "CoreGraphics/CGColorSpace.h"

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    static const CGColorSpaceRef rgb = alloc<CGColorSpace>(CGColorSpaceModel::RGB);
    return rgb;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
    static const CGColorSpaceRef gray = alloc<CGColorSpace>(CGColorSpaceModel::Monochrome);
    return gray;
}
