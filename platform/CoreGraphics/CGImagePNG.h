#pragma once
// Writes pictures to PNG files so that renders can be looked at.
#include <string>

#include "CoreGraphics/CGContext.h"

// Writes `image` as an RGBA PNG at `path`, creating missing folders. False
// when the file cannot be written.
[[nodiscard]] bool CGImageWritePNG(const CGImage& image, const std::string& path);
// The current pixels of a bitmap context; false for a null or non-bitmap
// context.
[[nodiscard]] bool CGBitmapContextWritePNG(const CGContextRef& context, const std::string& path);
