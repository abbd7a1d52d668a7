/*
 * Generates a QR code image from a message and an error correction level. The setValue overloads
 * only store inputs; the work happens in outputImage, which encodes the stored message afresh on
 * each call and returns null when there is no message, the level is unknown or encoding throws.
 * Inputs can therefore be set in either order, and a bad level shows up only when the image is
 * requested.
 */
#include "CoreImage/CIFilter.h"

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

#include "Foundation/UTF8.h"
#include "Kits/Logging/LogFacade.h"

namespace {

constexpr std::string_view kQRGenerator = "CIQRCodeGenerator";

// zxing-cpp takes QR error correction as 0–8 in pairs: 1–2 L, 3–4 M,
// 5–6 Q, 7–8 H.
std::optional<int> eccLevelOf(std::string_view level) {
    // The match is exact, so lower-case "l" gives nullopt and outputImage then returns null.
    if (level == "L") return 2;
    if (level == "M") return 4;
    if (level == "Q") return 6;
    if (level == "H") return 8;
    return std::nullopt;
}

}  // namespace

Ref<CIFilter> CIFilter::filterWithName(std::string_view name) {
    if (name != kQRGenerator) return nullptr;
    auto made = alloc<CIFilter>();
    made->name_ = std::string(name);
    return made;
}

void CIFilter::setDefaults() {
    // After this outputImage returns null until a message is set again.
    message_.reset();
    correctionLevel_ = "M";
}

void CIFilter::setValue(const NSData& value, std::string_view key) {
    if (key == kCIInputMessageKey) {
        message_ = value;
        return;
    }
    // The key is a string_view and need not end in a zero byte, hence the explicit length. Stored
    // inputs stay as they were.
    LOG_WARNING("CIFilter %s has no data input %.*s", name_.c_str(), static_cast<int>(key.size()),
                key.data());
}

void CIFilter::setValue(std::string_view value, std::string_view key) {
    if (key == kCIInputCorrectionLevelKey) {
        correctionLevel_ = std::string(value);
        return;
    }
    if (key == kCIInputMessageKey) {
        // Text is turned into bytes here, so both overloads feed the same field and the later call
        // wins.
        message_ = NSData::fromString(value);
        return;
    }
    LOG_WARNING("CIFilter %s has no text input %.*s", name_.c_str(), static_cast<int>(key.size()),
                key.data());
}

CIImageRef CIFilter::outputImage() const {
    if (!message_) return nullptr;
    const auto ecc = eccLevelOf(correctionLevel_);
    if (!ecc) {
        LOG_WARNING("CIQRCodeGenerator: correction level %s is not L, M, Q or H",
                    correctionLevel_.c_str());
        return nullptr;
    }
    const uint8_t* bytes = message_->bytes();
    const size_t length = message_->length();
    try {
        // The margin is one module on each side. With the 0, 0 size passed to encode, each module
        // is one pixel, so a 21-module symbol comes out 23 pixels wide.
        auto writer =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEccLevel(*ecc).setMargin(1);
        ZXing::BitMatrix bits;
        if (platform::detail::isValidUTF8(bytes, length)) {
            // Declared as UTF-8 so that readers show Chinese text as text.
            writer.setEncoding(ZXing::CharacterSet::UTF8);
            bits = writer.encode(std::string(reinterpret_cast<const char*>(bytes), length), 0, 0);
        } else {
            // Other bytes go into the symbol as they are: one Latin-1
            // character per byte is one byte in byte mode.
            writer.setEncoding(ZXing::CharacterSet::ISO8859_1);
            // Each byte widens to one character: 0xE9 becomes U+00E9, which Latin-1 encodes back
            // to 0xE9.
            std::wstring latin1(bytes, bytes + length);
            bits = writer.encode(latin1, 0, 0);
        }
        const int w = bits.width(), h = bits.height();
        // Starts all white, margin included, so the loop writes only the dark modules, row by row
        // at y * w + x.
        std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (bits.get(x, y)) grey[static_cast<size_t>(y) * w + x] = 0;
            }
        }
        return CIImage::imageWithGreyGrid(w, h, std::move(grey));
    } catch (const std::exception& e) {
        // zxing reports a message that fits no symbol by throwing.
        LOG_WARNING("CIQRCodeGenerator: no symbol for %zu bytes: %s", length, e.what());
        return nullptr;
    }
}
