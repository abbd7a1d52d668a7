#pragma once
// Audio fixtures made at test time: tones, MP3 from LAME, AMR from
// opencore-amr's encoder, WAV from our writer; and the way back: files read
// with libsndfile and a tone's frequency from its zero crossings.
#include <lame.h>
#include <opencore-amrnb/interf_enc.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "AudioToolbox/CoreAudioTypes.h"
#include "AudioToolbox/WavCodec.h"

namespace audiotest {

using Bytes = std::vector<uint8_t>;

// Interleaved signed 16-bit PCM: the format the recorder, the CAF writer and
// the converters' outputs use.
inline AudioStreamBasicDescription pcm16(double rate, UInt32 channels) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 16;
    d.mBytesPerFrame = d.mBytesPerPacket = 2 * channels;
    return d;
}

inline std::vector<int16_t> tone(double freq, int rate, int channels, double seconds,
                                 double amplitude = 0.5) {
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> out;
    out.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto s = int16_t(std::lround(
            amplitude * 32767 * std::sin(2 * std::numbers::pi * freq * double(i) / rate)));
        for (int c = 0; c < channels; ++c) out.push_back(s);
    }
    return out;
}

// MP3 at `kbps`, without the Xing/Info frame and without tags, so that the
// bytes are exactly the audio frames.
inline Bytes encodeMp3(const std::vector<int16_t>& pcm, int rate, int channels, int kbps = 64) {
    lame_global_flags* gf = lame_init();
    lame_set_num_channels(gf, channels);
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_brate(gf, kbps);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_write_id3tag_automatic(gf, 0);
    lame_init_params(gf);
    const int frames = int(pcm.size() / size_t(channels));
    Bytes out(size_t(1.25 * frames + 7200) + 16384);
    int n = 0;
    auto* data = const_cast<short*>(reinterpret_cast<const short*>(pcm.data()));
    if (channels == 1)
        n = lame_encode_buffer(gf, data, data, frames, out.data(), int(out.size()));
    else
        n = lame_encode_buffer_interleaved(gf, data, frames, out.data(), int(out.size()));
    n += lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
    lame_close(gf);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// An ID3v2.3 tag with one title frame, in front of `audio`.
inline Bytes withId3(const Bytes& audio) {
    const std::string title = "voice";
    Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, uint8_t(title.size() + 1), 0, 0, 0};
    frame.insert(frame.end(), title.begin(), title.end());
    Bytes out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(frame.size())};
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

// AMR-NB 12.2 kbit/s from 8 kHz mono samples, 160 per frame.
inline Bytes encodeAmr(const std::vector<int16_t>& pcm8k) {
    Bytes out = {'#', '!', 'A', 'M', 'R', '\n'};
    void* enc = Encoder_Interface_init(0);
    for (size_t at = 0; at + 160 <= pcm8k.size(); at += 160) {
        uint8_t frame[64];
        const int n = Encoder_Interface_Encode(enc, MR122, pcm8k.data() + at, frame, 0);
        out.insert(out.end(), frame, frame + n);
    }
    Encoder_Interface_exit(enc);
    return out;
}

inline Bytes encodeWav(const std::vector<int16_t>& pcm, int rate, int channels) {
    platform::audio::PcmBuffer b;
    b.samples = pcm;
    b.sampleRate = rate;
    b.channels = channels;
    return platform::audio::encodeWAV(b);
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct SoundFile {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int format = 0;  // libsndfile's SF_FORMAT_* bits
    std::vector<int16_t> samples;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

inline SoundFile readSoundFile(const std::string& path) {
    SoundFile out;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return out;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.format = info.format;
    out.samples.resize(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_short(f, out.samples.data(), info.frames);
    out.samples.resize(size_t(got) * size_t(info.channels));
    sf_close(f);
    out.ok = true;
    return out;
}

// The frequency of a tone on channel 0 from its rising zero crossings,
// measured between the first and the last crossing. A crossing counts only
// after the signal went below a tenth of its peak, so the codec's low-level
// noise (the silent priming frames of an MP3) adds none.
inline double zeroCrossingFrequency(const std::vector<int16_t>& samples, int rate, int channels) {
    const long frames = long(samples.size() / size_t(channels));
    int peak = 0;
    for (long i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(int(samples[size_t(i * channels)])));
    const int threshold = peak / 10;
    long first = -1, last = -1, count = 0;
    bool armed = false;
    for (long i = 0; i < frames; ++i) {
        const int s = samples[size_t(i * channels)];
        if (s < -threshold) armed = true;
        if (armed && s >= 0) {
            armed = false;
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / double(last - first);
}

}  // namespace audiotest
