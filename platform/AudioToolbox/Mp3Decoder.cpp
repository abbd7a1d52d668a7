/*
 * Decodes an in-memory MP3 into interleaved signed 16-bit samples. `decodeMP3` feeds the whole
 * input to an mpg123 handle once, then pulls one decoded frame at a time and appends it to the
 * result until the data runs out, a limit is passed or the stream breaks. The header parser and
 * the tag reader take no part in the decoding: they walk the raw bytes afterwards, frame by frame,
 * to tell whether the data was cut off.
 */
#include "AudioToolbox/Mp3Decoder.h"

#include <mpg123.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace platform::audio {
namespace {

// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
// These are the MPEG-1 rates. The parser halves them for MPEG-2 and quarters them for 2.5, so
// 44100 becomes 22050 or 11025.
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// Whether the frames after the tag run past the end of the data: a clip cut
// short (an interrupted download) ends inside its last frame. Junk or a
// trailing tag after whole frames is not a cut.
bool endsInsideFrame(const uint8_t* bytes, size_t size) {
    // The tag may claim more bytes than there are; then the loop never runs and the last line
    // returns false before reading anything.
    size_t pos = id3v2TagSize(bytes, size);
    while (pos + 4 <= size) {
        auto h = parseMpegFrameHeader(bytes + pos, size - pos);
        if (!h) return false;
        // A valid header whose frame needs more bytes than remain, such as 417 with 200 left,
        // marks the cut.
        if (h->frameBytes > size - pos) return true;
        pos += h->frameBytes;
    }
    // One to three leftover bytes are too few to parse, so a leading sync byte alone decides that
    // another frame had begun.
    return pos < size && size - pos < 4 && bytes[pos] == 0xFF;
}

void initLibrary() {
    static std::once_flag once;
    // Deprecated and harmless from 1.27 on; earlier versions need it.
    std::call_once(once, [] { mpg123_init(); });
}

struct HandleDeleter {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

}  // namespace

std::optional<MpegFrameHeader> parseMpegFrameHeader(const uint8_t* b, size_t size) {
    if (!b || size < 4) return std::nullopt;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (b[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = (b[2] >> 4) & 15;
    const int srIndex = (b[2] >> 2) & 3;
    // Must come before the table lookups: layer bits 0 would give layer 4 and rate index 3 would
    // read past `kSampleRates`. Refusing bit rate 0 also keeps the frame size above zero, so a
    // walk over frames moves forward.
    if (version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return std::nullopt;
    const int layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const int kbps = kBitRates[mpeg1 ? 0 : 1][layer - 1][rateIndex];
    int sampleRate = kSampleRates[srIndex];
    if (version == 2) sampleRate /= 2;
    if (version == 0) sampleRate /= 4;
    const int padding = (b[2] >> 1) & 1;
    MpegFrameHeader h;
    h.sampleRate = sampleRate;
    h.channels = ((b[3] >> 6) & 3) == 3 ? 1 : 2;
    const long bps = long(kbps) * 1000;
    if (layer == 1) {
        h.samplesPerFrame = 384;
        h.frameBytes = size_t((12 * bps / sampleRate + padding) * 4);
    } else if (layer == 2 || mpeg1) {
        h.samplesPerFrame = 1152;
        // 1152 samples / 8 bits gives the 144. At 128 kbit/s and 44100 Hz this is 144 * 128000 /
        // 44100 = 417 after truncation, or 418 with padding.
        h.frameBytes = size_t(144 * bps / sampleRate + padding);
    } else {
        h.samplesPerFrame = 576;
        h.frameBytes = size_t(72 * bps / sampleRate + padding);
    }
    return h;
}

size_t id3v2TagSize(const uint8_t* b, size_t size) {
    if (!b || size < 10 || std::memcmp(b, "ID3", 3) != 0) return 0;
    // Four 7-bit ("synchsafe") bytes.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
    // Each byte carries seven bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, and the ten-byte header
    // makes 267. The result is not checked against `size`.
    size_t tag = (size_t(b[6]) << 21) | (size_t(b[7]) << 14) | (size_t(b[8]) << 7) | b[9];
    tag += 10;
    if (b[5] & 0x10) tag += 10;  // footer
    return tag;
}

DecodedAudio decodeMP3(const uint8_t* bytes, size_t size, const DecodeLimits& limits) {
    DecodedAudio out;
    out.container = AudioContainer::MP3;
    // Set to failure first, so each early return reports it; only the end of the function changes
    // it to `noErr`.
    out.status = kAudioFileInvalidFileError;
    if (!bytes || size == 0 || size > limits.maxInputBytes) return out;
    initLibrary();
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> mh(mpg123_new(nullptr, &err));
    if (!mh) return out;
    mpg123_param(mh.get(), MPG123_FLAGS, MPG123_QUIET, 0);
    // Signed 16-bit at whatever rate and channel count the stream has.
    mpg123_format_none(mh.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh.get()) != MPG123_OK) return out;
    if (mpg123_feed(mh.get(), bytes, size) != MPG123_OK) return out;

    auto& pcm = out.pcm;
    bool broken = false;
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        const int rc = mpg123_decode_frame(mh.get(), &frameNumber, &audio, &audioBytes);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh.get(), &rate, &channels, &encoding);
            // A stream that changes format midway is not one clip: keep
            // what came before the change.
            if (!pcm.samples.empty() && (rate != pcm.sampleRate || channels != pcm.channels)) {
                broken = true;
                break;
            }
            pcm.sampleRate = int(rate);
            pcm.channels = channels;
            continue;
        }
        // Nothing more will be fed, so a request for more input means the end of the data.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        if (rc != MPG123_OK) {
            // An error after some audio keeps that audio and marks it truncated; an error before
            // any leaves the buffer empty, which fails below.
            broken = !pcm.samples.empty();
            break;
        }
        if (pcm.channels <= 0 || pcm.sampleRate <= 0) continue;
        const size_t count = audioBytes / sizeof(int16_t);
        // Counted across channels: 600 seconds of 44100 Hz stereo allow 52,920,000 samples.
        // Checking before the resize keeps the buffer within the limit.
        const double maxSamples = limits.maxSeconds * pcm.sampleRate * pcm.channels;
        if (double(pcm.samples.size() + count) > maxSamples) {
            out.pcm = {};
            return out;
        }
        const size_t at = pcm.samples.size();
        pcm.samples.resize(at + count);
        if (count) std::memcpy(pcm.samples.data() + at, audio, count * sizeof(int16_t));
    }
    if (pcm.samples.empty() || pcm.channels <= 0) {
        out.pcm = {};
        return out;
    }
    out.status = noErr;
    // A cut last frame ends the loop just as a whole file does, so the bytes have to be walked to
    // tell them apart.
    out.truncated = broken || endsInsideFrame(bytes, size);
    return out;
}

}  // namespace platform::audio
