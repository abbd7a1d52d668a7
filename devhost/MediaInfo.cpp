#include "devhost/MediaInfo.h"

namespace devhost {
namespace {

uint32_t bigEndian(std::string_view b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

uint32_t le16(std::string_view b, size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::optional<PictureInfo> jpegInfo(std::string_view b) {
    // Walks the segments up to the first start-of-frame marker, which holds
    // the size; every length comes from the file and is checked.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const uint32_t length = bigEndian(b, at + 2, 2);
        if (length < 2) return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            return PictureInfo{"image/jpeg", bigEndian(b, at + 7, 2), bigEndian(b, at + 5, 2)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureInfo> readPictureInfo(std::string_view b) {
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        b.substr(12, 4) == "IHDR")
        return PictureInfo{"image/png", bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return PictureInfo{"image/gif", le16(b, 6), le16(b, 8)};
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8)
        return jpegInfo(b);
    return std::nullopt;
}

std::optional<double> readMp3Seconds(std::string_view b) {
    size_t at = 0;
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        // The tag's size is "synchsafe": seven bits in each of four bytes.
        const size_t size = (size_t(b[6] & 0x7F) << 21) | (size_t(b[7] & 0x7F) << 14) |
                            (size_t(b[8] & 0x7F) << 7) | size_t(b[9] & 0x7F);
        at = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    // Kilobits per second by bitrate index, MPEG-1 and MPEG-2/2.5 layer III.
    static const int kRate1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kRate2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kSampleRate[] = {44100, 48000, 32000};
    // The frame length a header at `at` announces, or 0 when there is none.
    auto frameAt = [&](size_t at, int* samples, int* sampleRate) -> size_t {
        if (at + 4 > b.size()) return 0;
        const uint32_t h = bigEndian(b, at, 4);
        const unsigned version = (h >> 19) & 3, layer = (h >> 17) & 3, rate = (h >> 12) & 15,
                       srIndex = (h >> 10) & 3, padding = (h >> 9) & 1;
        if ((h >> 21) != 0x7FF || version == 1 || layer != 1 || rate == 0 || rate == 15 ||
            srIndex == 3)
            return 0;
        const bool mpeg1 = version == 3;
        *sampleRate = kSampleRate[srIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        *samples = mpeg1 ? 1152 : 576;
        const int kbps = (mpeg1 ? kRate1 : kRate2)[rate];
        return (mpeg1 ? 144 : 72) * size_t(kbps) * 1000 / *sampleRate + padding;
    };
    double seconds = 0;
    bool any = false;
    while (at + 4 <= b.size()) {
        int samples = 0, sampleRate = 0, nextSamples = 0, nextRate = 0;
        const size_t length = frameAt(at, &samples, &sampleRate);
        if (length == 0) {
            if (any) break;  // the end of the frames: a trailing tag or junk
            ++at;            // still looking for the first frame
            continue;
        }
        if (!any && at + length != b.size() && frameAt(at + length, &nextSamples, &nextRate) == 0) {
            // Two bytes that look like a header by chance: a real first frame
            // is followed by another one (or by the end of the clip).
            ++at;
            continue;
        }
        // An encoder's information frame ("Xing" / "Info") carries no sound.
        const std::string_view frame = b.substr(at, length);
        const bool info = !any && (frame.find("Xing") != std::string_view::npos ||
                                   frame.find("Info") != std::string_view::npos);
        if (!info) seconds += double(samples) / sampleRate;
        any = true;
        at += length;
    }
    if (!any) return std::nullopt;
    return seconds;
}

}  // namespace devhost
