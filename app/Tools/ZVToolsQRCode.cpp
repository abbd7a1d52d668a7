// QR-code images: the symbol from zxing-cpp, then a sharp, unsmoothed
// scaling into a grey bitmap.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <cmath>
#include <exception>

#include "app/Tools/ZVToolsObject.h"

std::optional<ZVQRMatrix> ZVToolsObject::qrMatrixWithString(std::string_view text) {
    try {
        // UTF-8 so that Chinese text encodes; one module of quiet zone.
        auto writer = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setEncoding(ZXing::CharacterSet::UTF8)
                          .setMargin(1);
        const ZXing::BitMatrix bits = writer.encode(std::string(text), 0, 0);
        ZVQRMatrix matrix;
        matrix.width = bits.width();
        matrix.height = bits.height();
        matrix.dark.resize(static_cast<size_t>(matrix.width) * matrix.height);
        for (int y = 0; y < matrix.height; ++y) {
            for (int x = 0; x < matrix.width; ++x) {
                matrix.dark[static_cast<size_t>(y) * matrix.width + x] = bits.get(x, y);
            }
        }
        return matrix;
    } catch (const std::exception&) {
        // The library reports text that fits no symbol by throwing; that
        // stays inside this operation.
        return std::nullopt;
    }
}

ZVGreyBitmap ZVToolsObject::createNonInterpolatedUIImageFromCIImage(const ZVQRMatrix& image,
                                                                    double size) {
    ZVGreyBitmap bitmap;
    if (image.width <= 0 || image.height <= 0 || !(size > 0) || !std::isfinite(size)) {
        return bitmap;
    }
    const double scale = std::min(size / image.width, size / image.height);
    bitmap.width = static_cast<int>(image.width * scale);
    bitmap.height = static_cast<int>(image.height * scale);
    bitmap.bytes.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 255);
    for (int py = 0; py < bitmap.height; ++py) {
        const int my = std::min(image.height - 1, static_cast<int>(py / scale));
        for (int px = 0; px < bitmap.width; ++px) {
            const int mx = std::min(image.width - 1, static_cast<int>(px / scale));
            if (image.isDark(mx, my)) bitmap.bytes[static_cast<size_t>(py) * bitmap.width + px] = 0;
        }
    }
    return bitmap;
}

std::optional<ZVGreyBitmap> ZVToolsObject::generateQRCodeWithString(std::string_view text,
                                                                    double size) {
    auto matrix = qrMatrixWithString(text);
    if (!matrix) return std::nullopt;
    return createNonInterpolatedUIImageFromCIImage(*matrix, size);
}
