/*
 * Converts PCM, MP3 or AMR input to 16-bit mono or stereo at the caller's sample rate. The caller
 * asks for output and the converter pulls input through a callback until it has enough: packets
 * are decoded and mixed into `decoded`, resampled into `ready`, and copied out from there.
 * Leftovers in both queues, the resampler's position and the codec state carry over between calls,
 * so one converter serves one stream at a time. Resetting prepares it for another. Nothing here
 * locks, so callers must not share a converter between threads without their own lock.
 */
#include "AudioToolbox/AudioConverter.h"

#include <mpg123.h>
#include <opencore-amrnb/interf_dec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioToolbox/AmrDecoder.h"

namespace {

constexpr AudioFormatID kDecodable[] = {kAudioFormatLinearPCM, kAudioFormatMPEGLayer3,
                                        kAudioFormatAMR};
// PCM is pulled from the client in runs of this many frames.
constexpr UInt32 kPcmPull = 1024;
// An MP3 frame holds at most 1152 stereo frames; an AMR frame 160 mono.
constexpr size_t kMaxDecodedSamples = 1152 * 2;

// Accepts packed, interleaved, little-endian 16-bit PCM. The exact bytes-per-frame test matters
// because frames are copied and divided by that size later, and it also rules out zero. Up to 8
// channels pass here; AudioConverterNew() narrows the destination to 2.
bool isS16(const AudioStreamBasicDescription& d) {
    return d.mFormatID == kAudioFormatLinearPCM && d.mBitsPerChannel == 16 &&
           !(d.mFormatFlags & kLinearPCMFormatFlagIsFloat) &&
           !(d.mFormatFlags & kLinearPCMFormatFlagIsBigEndian) && d.mChannelsPerFrame >= 1 &&
           d.mChannelsPerFrame <= 8 && d.mBytesPerFrame == 2 * d.mChannelsPerFrame &&
           d.mSampleRate >= 1000 && d.mSampleRate <= 384000;
}

struct Mpg123Deleter {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
struct AmrDeleter {
    void operator()(void* s) const { Decoder_Interface_exit(s); }
};

}  // namespace

struct OpaqueAudioConverter {
    AudioStreamBasicDescription in;
    AudioStreamBasicDescription out;
    AudioConverterPrimeInfo prime;
    std::unique_ptr<mpg123_handle, Mpg123Deleter> mp3;
    std::unique_ptr<void, AmrDeleter> amr;

    // Decoded frames at the input rate with the output's channel count,
    // waiting for the resampler; `pos` is the resampler's place in them.
    std::vector<int16_t> decoded;
    // Counted in frames, with a fraction. It can point past the end of `decoded` when the step is
    // large; the excess is then skipped from the next input.
    double pos = 0;
    // Frames ready for the caller, and how many input frames at the start
    // of the stream are still to be dropped as priming.
    std::vector<int16_t> ready;
    // An index in samples, not frames; everything in `ready` before it has already been handed
    // out.
    size_t readyAt = 0;
    UInt32 leadingLeft = 0;

    int outChannels() const { return int(out.mChannelsPerFrame); }

    bool open() {
        // No decoder exists yet, so this just empties the queues and loads the priming count.
        reset();
        if (in.mFormatID == kAudioFormatMPEGLayer3) {
            static std::once_flag once;
            // mpg123_init() is run once per process, however many converters are opened.
            std::call_once(once, [] { mpg123_init(); });
            int err = MPG123_OK;
            mp3.reset(mpg123_new(nullptr, &err));
            if (!mp3) return false;
            // For stereo output mpg123 itself doubles mono streams; for mono output take() does
            // the mixing.
            mpg123_param(mp3.get(), MPG123_FLAGS,
                         MPG123_QUIET | (outChannels() == 2 ? MPG123_FORCE_STEREO : 0), 0);
            // Start from no formats and allow signed 16-bit at every rate mpg123 knows.
            // decodeMp3() reads the decoder's bytes as int16_t, so no other encoding may come out.
            mpg123_format_none(mp3.get());
            const long* rates = nullptr;
            size_t count = 0;
            mpg123_rates(&rates, &count);
            for (size_t i = 0; i < count; ++i)
                mpg123_format(mp3.get(), rates[i], MPG123_MONO | MPG123_STEREO,
                              MPG123_ENC_SIGNED_16);
            return mpg123_open_feed(mp3.get()) == MPG123_OK;
        }
        if (in.mFormatID == kAudioFormatAMR) {
            amr.reset(Decoder_Interface_init());
            return amr != nullptr;
        }
        return true;
    }

    void reset() {
        decoded.clear();
        ready.clear();
        readyAt = 0;
        pos = 0;
        // The priming frames are dropped again after a reset, as the next input counts as the
        // start of a stream.
        leadingLeft = prime.leadingFrames;
        if (mp3) {
            // Closing and reopening the feed throws away partly fed data but keeps the handle's
            // parameters and formats, so open() need not run again.
            mpg123_close(mp3.get());
            mpg123_open_feed(mp3.get());
        }
        if (amr) amr.reset(Decoder_Interface_init());
    }

    // Frames of `channels` interleaved samples, mixed or copied to the
    // output's channel count.
    void take(const int16_t* s, size_t frames, int channels) {
        const int oc = outChannels();
        for (size_t f = 0; f < frames; ++f, s += channels) {
            // Dropped before mixing and resampling, so the count is in frames at the input rate.
            if (leadingLeft > 0) {
                --leadingLeft;
                continue;
            }
            if (channels == oc) {
                decoded.insert(decoded.end(), s, s + oc);
            } else if (oc == 1) {
                // The average truncates toward zero: 100 and -51 give 49 / 2 = 24. The sum of at
                // most 8 samples cannot overflow a long.
                long sum = 0;
                for (int c = 0; c < channels; ++c) sum += s[c];
                decoded.push_back(int16_t(sum / channels));
            } else {
                // Mono is copied to both outputs, since min(c, 0) is 0 each time; a source with
                // more than two channels keeps its first two.
                for (int c = 0; c < oc; ++c) decoded.push_back(s[std::min(c, channels - 1)]);
            }
        }
    }

    void decodeMp3(const uint8_t* bytes, size_t size) {
        if (mpg123_feed(mp3.get(), bytes, size) != MPG123_OK) return;
        // One feed may complete no frame or several, so decoding goes on until mpg123 has nothing
        // more to give, usually because it needs more data. The unfinished part stays inside the
        // handle for the next packet.
        for (;;) {
            off_t frame = 0;
            unsigned char* audio = nullptr;
            size_t audioBytes = 0;
            const int rc = mpg123_decode_frame(mp3.get(), &frame, &audio, &audioBytes);
            // This result announces the stream's format and carries no audio; the next call
            // returns the frame.
            if (rc == MPG123_NEW_FORMAT) continue;
            if (rc != MPG123_OK) return;
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mp3.get(), &rate, &channels, &encoding);
            if (channels <= 0 || audioBytes > kMaxDecodedSamples * 2) return;
            // Bytes to samples to frames: 4608 bytes in stereo are 2304 samples, or 1152 frames.
            take(reinterpret_cast<const int16_t*>(audio), audioBytes / 2 / size_t(channels),
                 channels);
        }
    }

    void decodeAmr(const uint8_t* bytes, size_t size) {
        // An empty packet is treated as header 0, a 13-byte frame; that is more than the 0 bytes
        // present, so the next line returns before reading anything.
        const size_t frame = platform::audio::amrFrameBytes(size ? bytes[0] : 0);
        if (frame == 0 || frame > size) return;
        // The decoder reads a whole frame of the largest mode whatever the
        // header says: give it a padded copy.
        unsigned char padded[32] = {};
        // The largest frame is 1 + 31 bytes, which exactly fills the padded buffer.
        std::memcpy(padded, bytes, frame);
        int16_t pcm[platform::audio::kAmrFrameSamples];
        Decoder_Interface_Decode(amr.get(), padded, pcm, 0);
        // Each accepted packet gives 160 samples, even a one-byte "no data" frame, so the stream
        // keeps its timing.
        take(pcm, platform::audio::kAmrFrameSamples, 1);
    }

    void decode(const AudioBufferList& list, UInt32 packets,
                const AudioStreamPacketDescription* descs) {
        const auto* bytes = static_cast<const uint8_t*>(list.mBuffers[0].mData);
        const size_t size = list.mBuffers[0].mDataByteSize;
        if (!bytes) return;
        if (in.mFormatID == kAudioFormatLinearPCM) {
            // Trusts neither count alone: 1024 packets announced with 400 bytes of stereo make 100
            // frames, and a partial frame at the end is dropped.
            const size_t frames = std::min<size_t>(packets, size / in.mBytesPerFrame);
            if (frames == 0) return;
            // Copied first because the client's bytes may not be aligned for int16_t.
            std::vector<int16_t> s(frames * in.mChannelsPerFrame);
            std::memcpy(s.data(), bytes, s.size() * 2);
            take(s.data(), frames, int(in.mChannelsPerFrame));
            return;
        }
        for (UInt32 i = 0; i < packets; ++i) {
            size_t start = 0, length = size;
            if (descs) {
                // A packet that starts outside the buffer is skipped and the rest still decode;
                // one that runs past the end is cut short below.
                if (descs[i].mStartOffset < 0 || size_t(descs[i].mStartOffset) > size) continue;
                start = size_t(descs[i].mStartOffset);
                length = std::min<size_t>(descs[i].mDataByteSize, size - start);
            } else if (packets > 1) {
                return;  // compressed packets cannot be told apart without descriptions
            }
            if (in.mFormatID == kAudioFormatMPEGLayer3)
                decodeMp3(bytes + start, length);
            else
                decodeAmr(bytes + start, length);
        }
    }

    // Moves decoded frames through the rate conversion into `ready`.
    // `final`: the input has ended, so the last frame needs no successor.
    void resample(bool final) {
        const int oc = outChannels();
        const size_t frames = decoded.size() / size_t(oc);
        // At equal rates frames pass straight through and `pos` stays 0.
        if (in.mSampleRate == out.mSampleRate) {
            ready.insert(ready.end(), decoded.begin(), decoded.end());
            decoded.clear();
            return;
        }
        // Input frames per output frame: 44100 to 22050 Hz gives 2, and 22050 to 44100 gives 0.5.
        const double step = in.mSampleRate / out.mSampleRate;
        while (frames > 0) {
            const size_t i = size_t(pos);
            // Interpolation needs frame i + 1, so the last frame waits for more input. At step 0.5
            // with 3 frames, output comes from 0, 0.5, 1 and 1.5, then stops at 2; that frame is
            // kept, and a final call draws two more outputs from it.
            if (i + 1 >= frames && !(final && i < frames)) break;
            const double f = pos - double(i);
            // On the very last frame j equals i, so its value is held rather than read past the
            // end.
            const size_t j = std::min(i + 1, frames - 1);
            for (int c = 0; c < oc; ++c) {
                const double a = decoded[i * size_t(oc) + size_t(c)];
                const double b = decoded[j * size_t(oc) + size_t(c)];
                ready.push_back(int16_t(std::lround(a + (b - a) * f)));
            }
            pos += step;
        }
        // Frames behind the position are dropped and `pos` is moved back by as many, keeping its
        // fraction so that no jump is heard between calls.
        const size_t used = std::min(size_t(pos), frames);
        decoded.erase(decoded.begin(), decoded.begin() + long(used * size_t(oc)));
        pos -= double(used);
    }

    size_t readyFrames() const { return (ready.size() - readyAt) / size_t(outChannels()); }
};

OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID property, UInt32, const void*,
                                    UInt32* outSize) {
    if (property != kAudioFormatProperty_DecodeFormatIDs)
        return kAudioFormatUnsupportedPropertyError;
    if (!outSize) return kAudio_ParamError;
    *outSize = sizeof kDecodable;
    return noErr;
}

OSStatus AudioFormatGetProperty(AudioFormatPropertyID property, UInt32, const void*, UInt32* ioSize,
                                void* outData) {
    if (property != kAudioFormatProperty_DecodeFormatIDs)
        return kAudioFormatUnsupportedPropertyError;
    if (!ioSize || !outData) return kAudio_ParamError;
    // Copies as many whole IDs as fit and reports the bytes used: room for 10 bytes yields two
    // IDs, 8 bytes.
    const UInt32 n = std::min<UInt32>(*ioSize / sizeof(AudioFormatID), std::size(kDecodable));
    std::memcpy(outData, kDecodable, n * sizeof(AudioFormatID));
    *ioSize = n * sizeof(AudioFormatID);
    return noErr;
}

OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination,
                           AudioConverterRef* outConverter) {
    if (!source || !destination || !outConverter) return kAudio_ParamError;
    *outConverter = nullptr;
    if (!isS16(*destination) || destination->mChannelsPerFrame > 2)
        return kAudioConverterErr_FormatNotSupported;
    const bool known = source->mFormatID == kAudioFormatMPEGLayer3 ||
                       source->mFormatID == kAudioFormatAMR || isS16(*source);
    // isS16() has already checked the rate of PCM, so this matters for compressed sources, whose
    // rate also sets the resampling step.
    if (!known || source->mSampleRate < 1000 || source->mSampleRate > 384000)
        return kAudioConverterErr_FormatNotSupported;
    // Owned here until it is released to the caller, so a failed open() frees it. After success
    // the caller must pass it to AudioConverterDispose().
    auto conv = std::make_unique<OpaqueAudioConverter>();
    conv->in = *source;
    conv->out = *destination;
    if (!conv->open()) return kAudioConverterErr_FormatNotSupported;
    *outConverter = conv.release();
    return noErr;
}

OSStatus AudioConverterSetProperty(AudioConverterRef conv, AudioConverterPropertyID property,
                                   UInt32 size, const void* data) {
    if (!conv) return kAudio_ParamError;
    switch (property) {
        case kAudioConverterDecompressionMagicCookie:
            // MP3 and AMR carry everything in their frames; a cookie adds nothing.
            return noErr;
        case kAudioConverterPrimeInfo:
            if (size < sizeof(AudioConverterPrimeInfo) || !data)
                return kAudioConverterErr_BadPropertySizeError;
            std::memcpy(&conv->prime, data, sizeof conv->prime);
            // Restarts the count at once, so set this before the first fill; later it would drop
            // frames from the middle of the stream.
            conv->leadingLeft = conv->prime.leadingFrames;
            return noErr;
        default:
            return kAudioConverterErr_PropertyNotSupported;
    }
}

OSStatus AudioConverterGetProperty(AudioConverterRef conv, AudioConverterPropertyID property,
                                   UInt32* ioSize, void* outData) {
    if (!conv || !ioSize || !outData) return kAudio_ParamError;
    const void* value = nullptr;
    UInt32 size = 0;
    switch (property) {
        case kAudioConverterCurrentInputStreamDescription:
            value = &conv->in;
            size = sizeof conv->in;
            break;
        case kAudioConverterCurrentOutputStreamDescription:
            value = &conv->out;
            size = sizeof conv->out;
            break;
        case kAudioConverterPrimeInfo:
            value = &conv->prime;
            size = sizeof conv->prime;
            break;
        default:
            return kAudioConverterErr_PropertyNotSupported;
    }
    // Too small a buffer gets nothing at all, not a partial copy.
    if (*ioSize < size) return kAudioConverterErr_BadPropertySizeError;
    std::memcpy(outData, value, size);
    *ioSize = size;
    return noErr;
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef conv,
                                         AudioConverterComplexInputDataProc inputProc,
                                         void* inUserData, UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription*) {
    if (!conv || !inputProc || !ioOutputDataPacketSize || !outOutputData ||
        outOutputData->mNumberBuffers < 1 || !outOutputData->mBuffers[0].mData)
        return kAudio_ParamError;
    AudioBuffer& target = outOutputData->mBuffers[0];
    const size_t frameBytes = conv->out.mBytesPerFrame;
    // Limited by both the caller's request and the buffer's size. If this is 0, the callback is
    // not called.
    const size_t want =
        std::min<size_t>(*ioOutputDataPacketSize, target.mDataByteSize / frameBytes);
    const bool compressed = conv->in.mFormatID != kAudioFormatLinearPCM;
    OSStatus status = noErr;
    while (conv->readyFrames() < want) {
        // Compressed input is requested one packet at a time, to decode little more than is
        // needed. The callback overwrites the number with what it supplies.
        UInt32 packets = compressed ? 1 : kPcmPull;
        // The data pointer starts null, so decode() ignores a callback that reports packets
        // without setting it.
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0].mNumberChannels = conv->in.mChannelsPerFrame;
        AudioStreamPacketDescription* descs = nullptr;
        status = inputProc(conv, &packets, &list, &descs, inUserData);
        // Frames already converted are still copied out below, and the callback's status is
        // returned along with them.
        if (status != noErr) break;
        if (packets == 0) {
            // Zero packets without an error means the input has ended, so the frame held back for
            // interpolation is flushed.
            conv->resample(true);
            break;
        }
        conv->decode(list, packets, descs);
        conv->resample(false);
    }
    const size_t n = std::min(want, conv->readyFrames());
    const size_t samples = n * size_t(conv->outChannels());
    if (samples) std::memcpy(target.mData, conv->ready.data() + conv->readyAt, samples * 2);
    conv->readyAt += samples;
    // Storage is emptied once everything has been read; until then the surplus waits for the next
    // call.
    if (conv->readyAt == conv->ready.size()) {
        conv->ready.clear();
        conv->readyAt = 0;
    }
    // Reports what was really written, which is less than asked for when input ends or the
    // callback fails.
    target.mDataByteSize = UInt32(n * frameBytes);
    *ioOutputDataPacketSize = UInt32(n);
    return status;
}

OSStatus AudioConverterReset(AudioConverterRef conv) {
    if (!conv) return kAudio_ParamError;
    conv->reset();
    return noErr;
}

OSStatus AudioConverterDispose(AudioConverterRef conv) {
    // Null is harmless to delete, and the decoders go with their owning pointers.
    delete conv;
    return noErr;
}
