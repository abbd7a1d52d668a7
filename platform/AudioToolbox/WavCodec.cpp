/*
 * Turns RIFF/WAVE bytes into interleaved 16-bit samples and writes such samples back as 16-bit
 * PCM. Reading walks the chunks in file order: a format chunk has to come before the data, the
 * first data chunk ends the walk either way, and other chunks are stepped over. The result starts
 * out as an error and becomes noErr only after at least one frame is decoded, so each early return
 * is a failure.
 */
#include "AudioToolbox/WavCodec.h"

#include <cmath>
#include <cstring>

namespace platform::audio {
namespace {

// Built from single bytes, so neither the alignment of p nor the host's byte order matters: 34 12
// reads as 0x1234.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, uint16_t(x));
    put16(v, uint16_t(x >> 16));
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct Format {
    uint16_t tag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    int blockAlign = 0;
};

// Brings one sample of any accepted format to 16 bits. It relies on usable() having passed: the
// default case takes whatever is left to be 32-bit PCM.
int16_t sampleAt(const uint8_t* p, const Format& f) {
    if (f.tag == kFormatFloat) {
        float x;
        std::memcpy(&x, p, 4);
        if (!(x == x)) return 0;  // NaN
        // Clamped before scaling, as a louder sample would not fit 16 bits: 1.5 becomes 32767 and
        // -1 becomes -32767.
        const float c = x > 1.f ? 1.f : (x < -1.f ? -1.f : x);
        return int16_t(std::lround(c * 32767.f));
    }
    switch (f.bits) {
        case 8:
            // 8-bit samples are unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives
            // 32512.
            return int16_t((int(p[0]) - 128) * 256);
        case 16:
            return int16_t(le16(p));
        case 24:
            // The low byte comes first, so skipping it keeps the top 16 bits.
            return int16_t(le16(p + 1));
        default:
            return int16_t(le16(p + 2));  // 32
    }
}

bool usable(const Format& f) {
    if (f.channels < 1 || f.channels > 8) return false;
    if (f.sampleRate < 1000 || f.sampleRate > 384000) return false;
    if (f.tag == kFormatFloat) return f.bits == 32 && f.blockAlign == 4 * f.channels;
    if (f.tag != kFormatPCM) return false;
    if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
    // The decoder divides by blockAlign but steps by bits / 8, so the two have to agree; 16-bit
    // stereo needs exactly 4. This also rules out a zero divisor.
    return f.blockAlign == f.bits / 8 * f.channels;
}

}  // namespace

DecodedAudio decodeWAV(const uint8_t* bytes, size_t size, const DecodeLimits& limits) {
    DecodedAudio out;
    out.container = AudioContainer::WAVE;
    out.status = kAudioFileInvalidFileError;
    if (!bytes || size < 12 || size > limits.maxInputBytes) return out;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return out;

    Format fmt;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = bytes + pos;
        const uint32_t declared = le32(chunk + 4);
        const size_t bodyAt = pos + 8;
        // Cannot wrap below zero, as the loop condition keeps bodyAt within size.
        const size_t available = size - bodyAt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (declared < 16 || declared > available) return out;
            const uint8_t* b = bytes + bodyAt;
            fmt.tag = le16(b);
            fmt.channels = le16(b + 2);
            fmt.sampleRate = int(le32(b + 4));
            fmt.blockAlign = le16(b + 12);
            fmt.bits = le16(b + 14);
            if (fmt.tag == kFormatExtensible) {
                // The sub-format GUID starts with the plain format tag.
                if (declared < 40) return out;
                fmt.tag = le16(b + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || !usable(fmt)) return out;
            size_t dataBytes = declared;
            if (dataBytes > available) {
                // Cut short: play the whole frames that arrived.
                dataBytes = available;
                out.truncated = true;
            }
            // Rounds down to whole frames: 10 bytes of 16-bit stereo make 2 frames, and the last 2
            // bytes are ignored.
            const size_t frames = dataBytes / size_t(fmt.blockAlign);
            // Checked before the samples are allocated, so an overlong sound costs no memory.
            if (double(frames) > limits.maxSeconds * fmt.sampleRate) {
                out.truncated = false;
                return out;
            }
            auto& pcm = out.pcm;
            pcm.sampleRate = fmt.sampleRate;
            pcm.channels = fmt.channels;
            pcm.samples.resize(frames * size_t(fmt.channels));
            const uint8_t* p = bytes + bodyAt;
            const int step = fmt.bits / 8;
            for (size_t i = 0; i < pcm.samples.size(); ++i, p += step)
                pcm.samples[i] = sampleAt(p, fmt);
            if (frames == 0) {
                // A data chunk without one whole frame is a failure, so the rate and channels set
                // above are cleared too.
                out.pcm = {};
                out.truncated = false;
                return out;
            }
            out.status = noErr;
            return out;
        }
        // Chunks are padded to an even size.
        const size_t next = bodyAt + size_t(declared) + (declared & 1);
        // A chunk that reaches past the end stops the walk, and so does an offset that wrapped
        // round; pos therefore moves strictly forward and stays within size.
        if (next <= pos || next > size) break;
        pos = next;
    }
    return out;
}

std::vector<uint8_t> wavHeader(int sampleRate, int channels, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    h.reserve(kWavHeaderSize);
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the samples.
    put32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 16);
    put16(h, kFormatPCM);
    put16(h, uint16_t(channels));
    put32(h, uint32_t(sampleRate));
    // Bytes per second, at 2 bytes a sample: 44100 Hz stereo gives 176400, with 4 bytes a frame
    // below.
    put32(h, uint32_t(sampleRate * channels * 2));
    put16(h, uint16_t(channels * 2));
    put16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, dataBytes);
    return h;
}

std::vector<uint8_t> encodeWAV(const PcmBuffer& pcm) {
    // samples.size() counts every channel's samples, so the channel count does not come in here.
    const uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    auto out = wavHeader(pcm.sampleRate, pcm.channels, dataBytes);
    out.reserve(out.size() + dataBytes);
    for (int16_t s : pcm.samples) put16(out, uint16_t(s));
    return out;
}

}  // namespace platform::audio
