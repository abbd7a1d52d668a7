#pragma once
// Shared set-up of the image tests: the harness, a temporary resource root
// as the main bundle, the screen scale put back afterwards, and tiny
// pictures written as letters (one per pixel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ImageIO/ImageEncoder.h"
#include "ImageIO/ImageTypes.h"
#include "Testing/Harness.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"

namespace uiimagetest {

using platform::imageio::packARGB;

// R(ed), G(reen), B(lue), W(hite), K (black), Y(ellow), '.' transparent.
inline uint32_t letterColour(char c) {
    switch (c) {
        case 'R':
            return packARGB(255, 255, 0, 0);
        case 'G':
            return packARGB(255, 0, 255, 0);
        case 'B':
            return packARGB(255, 0, 0, 255);
        case 'W':
            return packARGB(255, 255, 255, 255);
        case 'K':
            return packARGB(255, 0, 0, 0);
        case 'Y':
            return packARGB(255, 255, 255, 0);
        default:
            return 0;
    }
}

// "RGB KW." → a 3 × 2 frame.
inline ImageFrame frameOf(const std::string& rows) {
    ImageFrame f;
    std::vector<std::string> lines;
    std::string line;
    for (char c : rows + " ") {
        if (c == ' ') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    f.height = static_cast<int>(lines.size());
    f.width = lines.empty() ? 0 : static_cast<int>(lines[0].size());
    for (const auto& l : lines) {
        for (char c : l) f.pixels.push_back(letterColour(c));
    }
    return f;
}

inline CGImageRef imageOf(const std::string& rows) {
    ImageFrame f = frameOf(rows);
    return CGImage::create(f.width, f.height, std::move(f.pixels),
                           platform::detail::PixelLayout::ARGB32);
}

// Letters of premultiplied ARGB words; '?' for a colour off the list (a
// channel more than 2 away from every letter).
inline std::string lettersOf(const std::vector<uint32_t>& argb, size_t width, size_t height) {
    std::string out;
    for (size_t y = 0; y < height; ++y) {
        if (y > 0) out += ' ';
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = argb[y * width + x];
            char found = '?';
            for (char l : std::string("RGBWKY.")) {
                const uint32_t q = letterColour(l);
                bool close = true;
                for (int shift = 0; shift < 32; shift += 8) {
                    const int a = int((p >> shift) & 0xFF), b = int((q >> shift) & 0xFF);
                    if (std::abs(a - b) > 2) close = false;
                }
                if (close) found = l;
            }
            out += found;
        }
    }
    return out;
}

inline std::string lettersOf(const CGImageRef& image) {
    if (!image) return "<null>";
    return lettersOf(image->argb32(), image->width(), image->height());
}

// Runs `draw` in a fresh transparent image context of `w` × `h` points at
// `scale` and returns what it holds.
template <class Draw>
CGImageRef drawn(CGFloat w, CGFloat h, CGFloat scale, Draw draw) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), false, scale);
    draw(UIGraphicsGetCurrentContext());
    CGImageRef out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}

class UIImageTest : public ::testing::Test {
  protected:
    UIImageTest() {
        root_ = std::filesystem::path(harness_.home()) / "resources";
        std::filesystem::create_directories(root_ / "images");
        if (const char* old = std::getenv("PHONECLIENT_RESOURCES")) savedResources_ = old;
        ::setenv("PHONECLIENT_RESOURCES", root_.c_str(), 1);
    }
    ~UIImageTest() override {
        platform::detail::setImageContextScreenScale(2);
        if (savedResources_) {
            ::setenv("PHONECLIENT_RESOURCES", savedResources_->c_str(), 1);
        } else {
            ::unsetenv("PHONECLIENT_RESOURCES");
        }
    }

    // Writes `frame` as a PNG (or JPEG) under images/.
    void writeImage(const std::string& file, const ImageFrame& frame) {
        const bool jpeg = file.ends_with(".jpg");
        auto data = jpeg ? ImageEncoder::encodeJPEG(frame, 1) : ImageEncoder::encodePNG(frame);
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->writeToFile((root_ / "images" / file).string(), true));
    }

    platform::testing::Harness harness_;
    std::filesystem::path root_;
    std::optional<std::string> savedResources_;
};

}  // namespace uiimagetest
