// The orientation tag of a JPEG's EXIF block. The block is outside input:
// every offset is checked against the segment before it is read.
#include <cstring>

#include "ImageIO/ImageCodecs.h"

namespace platform::detail {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool littleEndian;

    bool has(size_t offset, size_t length) const {
        return offset <= size && length <= size - offset;
    }
    uint16_t u16(size_t offset) const {
        const uint8_t* p = data + offset;
        return littleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                            : static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t u32(size_t offset) const {
        const uint8_t* p = data + offset;
        return littleEndian ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24)
                            : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                               uint32_t(p[3]));
    }
};

}  // namespace

ImageOrientation exifOrientation(const uint8_t* app1, size_t size) {
    static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1 == nullptr || size < sizeof kExifHeader + 8 ||
        std::memcmp(app1, kExifHeader, sizeof kExifHeader) != 0) {
        return ImageOrientation::Up;
    }
    // Offsets inside the TIFF block count from its byte-order mark.
    TiffReader tiff{app1 + sizeof kExifHeader, size - sizeof kExifHeader, true};
    if (tiff.data[0] == 'I' && tiff.data[1] == 'I') {
        tiff.littleEndian = true;
    } else if (tiff.data[0] == 'M' && tiff.data[1] == 'M') {
        tiff.littleEndian = false;
    } else {
        return ImageOrientation::Up;
    }
    if (tiff.u16(2) != 42) return ImageOrientation::Up;

    const size_t ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2)) return ImageOrientation::Up;
    const size_t count = tiff.u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        if (!tiff.has(entry, 12)) break;
        if (tiff.u16(entry) != kOrientationTag) continue;
        if (tiff.u16(entry + 2) != kTypeShort || tiff.u32(entry + 4) < 1) break;
        // A single SHORT sits in the first two bytes of the value field.
        const uint16_t value = tiff.u16(entry + 8);
        if (value >= 1 && value <= 8) return static_cast<ImageOrientation>(value);
        break;
    }
    return ImageOrientation::Up;
}

}  // namespace platform::detail
