// Audio arriving in network-sized pieces: the file stream finds the format
// and whole packets, the converter turns them into the PCM the output
// wants. Fixtures are made here: MP3 with LAME, AMR with opencore-amr, WAV
// with our writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFileStream.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

using audiotest::Bytes;

struct Packet {
    Bytes bytes;
};

// What a client of the stream sees: the properties in the order they were
// announced, and the packets.
struct StreamClient {
    std::vector<AudioFileStreamPropertyID> announced;
    std::vector<Packet> packets;
    bool described = true;  // every packet batch came with descriptions

    static void onProperty(void* self, AudioFileStreamID, AudioFileStreamPropertyID id,
                           AudioFileStreamPropertyFlags*) {
        static_cast<StreamClient*>(self)->announced.push_back(id);
    }
    static void onPackets(void* self, UInt32 bytes, UInt32 count, const void* data,
                          AudioStreamPacketDescription* descs) {
        auto* c = static_cast<StreamClient*>(self);
        const auto* p = static_cast<const uint8_t*>(data);
        if (!descs) {
            c->described = false;
            c->packets.push_back({Bytes(p, p + bytes)});
            return;
        }
        for (UInt32 i = 0; i < count; ++i) {
            const auto& d = descs[i];
            EXPECT_LE(size_t(d.mStartOffset) + d.mDataByteSize, bytes);
            c->packets.push_back({Bytes(p + d.mStartOffset, p + d.mStartOffset + d.mDataByteSize)});
        }
    }
};

struct Parsed {
    OSStatus status = noErr;
    StreamClient client;
    AudioStreamBasicDescription format;
    SInt64 dataOffset = -1;
    UInt32 ready = 0;
    bool havePacketTable = false;
    AudioFilePacketTableInfo packetTable;
};

Parsed parse(const Bytes& file, AudioFileTypeID hint, size_t piece = 1000) {
    Parsed out;
    AudioFileStreamID stream = nullptr;
    EXPECT_EQ(AudioFileStreamOpen(&out.client, StreamClient::onProperty, StreamClient::onPackets,
                                  hint, &stream),
              noErr);
    for (size_t at = 0; at < file.size() && out.status == noErr; at += piece) {
        const size_t n = std::min(piece, file.size() - at);
        out.status = AudioFileStreamParseBytes(stream, UInt32(n), file.data() + at, 0);
    }
    UInt32 size = sizeof out.ready;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_ReadyToProducePackets, &size,
                               &out.ready);
    size = sizeof out.format;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat, &size, &out.format);
    size = sizeof out.dataOffset;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataOffset, &size, &out.dataOffset);
    size = sizeof out.packetTable;
    out.havePacketTable =
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_PacketTableInfo, &size,
                                   &out.packetTable) == noErr;
    AudioFileStreamClose(stream);
    return out;
}

// Feeds the converter one packet per call (PCM: the whole block), as a
// streaming player does from its packet queue.
struct Feeder {
    const std::vector<Packet>* packets = nullptr;
    size_t next = 0;
    UInt32 bytesPerFrame = 0;  // PCM input
    AudioStreamPacketDescription desc;

    static OSStatus input(AudioConverterRef, UInt32* ioPackets, AudioBufferList* io,
                          AudioStreamPacketDescription** outDescs, void* self) {
        auto* f = static_cast<Feeder*>(self);
        if (f->next == f->packets->size()) {
            *ioPackets = 0;
            return noErr;
        }
        auto& p = (*f->packets)[f->next++];
        io->mBuffers[0].mData = const_cast<uint8_t*>(p.bytes.data());
        io->mBuffers[0].mDataByteSize = UInt32(p.bytes.size());
        if (f->bytesPerFrame) {
            *ioPackets = UInt32(p.bytes.size() / f->bytesPerFrame);
        } else {
            f->desc = {0, 0, UInt32(p.bytes.size())};
            *ioPackets = 1;
            if (outDescs) *outDescs = &f->desc;
        }
        return noErr;
    }
};

using audiotest::pcm16;

std::vector<int16_t> convert(const Parsed& parsed, const AudioStreamBasicDescription& out) {
    AudioConverterRef conv = nullptr;
    EXPECT_EQ(AudioConverterNew(&parsed.format, &out, &conv), noErr);
    if (!conv) return {};
    Feeder feeder;
    feeder.packets = &parsed.client.packets;
    if (parsed.format.mFormatID == kAudioFormatLinearPCM)
        feeder.bytesPerFrame = parsed.format.mBytesPerFrame;
    std::vector<int16_t> pcm;
    std::vector<int16_t> slice(4096 * out.mChannelsPerFrame);
    for (;;) {
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] = {out.mChannelsPerFrame, UInt32(slice.size() * 2), slice.data()};
        UInt32 frames = 4096;
        EXPECT_EQ(
            AudioConverterFillComplexBuffer(conv, Feeder::input, &feeder, &frames, &list, nullptr),
            noErr);
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * out.mBytesPerFrame);
        if (frames == 0) break;
        pcm.insert(pcm.end(), slice.begin(), slice.begin() + frames * out.mChannelsPerFrame);
    }
    AudioConverterDispose(conv);
    return pcm;
}

struct Format {
    const char* name;
    Bytes file;
    AudioFormatID formatID;
    double sourceRate;
    UInt32 sourceChannels;
    SInt64 dataOffset;
    double targetRate;
    UInt32 targetChannels;
    double seconds;
    double tolerance;  // seconds of codec delay and padding allowed
};

std::vector<Format> formats() {
    const double f = 440;
    return {
        {"mp3 44.1k stereo", audiotest::encodeMp3(audiotest::tone(f, 44100, 2, 2), 44100, 2, 128),
         kAudioFormatMPEGLayer3, 44100, 2, 0, 44100, 2, 2, 0.08},
        {"mp3 22.05k mono", audiotest::encodeMp3(audiotest::tone(f, 22050, 1, 2), 22050, 1, 32),
         kAudioFormatMPEGLayer3, 22050, 1, 0, 44100, 2, 2, 0.12},
        {"mp3 with id3",
         audiotest::withId3(audiotest::encodeMp3(audiotest::tone(f, 44100, 1, 1), 44100, 1)),
         kAudioFormatMPEGLayer3, 44100, 1, 26, 44100, 2, 1, 0.08},
        {"wav 16k mono", audiotest::encodeWav(audiotest::tone(f, 16000, 1, 2), 16000, 1),
         kAudioFormatLinearPCM, 16000, 1, 44, 44100, 2, 2, 0.001},
        {"wav 44.1k stereo", audiotest::encodeWav(audiotest::tone(f, 44100, 2, 1), 44100, 2),
         kAudioFormatLinearPCM, 44100, 2, 44, 44100, 2, 1, 0},
        {"wav 48k stereo to 8k mono",
         audiotest::encodeWav(audiotest::tone(f, 48000, 2, 1), 48000, 2), kAudioFormatLinearPCM,
         48000, 2, 44, 8000, 1, 1, 0.001},
        {"amr", audiotest::encodeAmr(audiotest::tone(f, 8000, 1, 2)), kAudioFormatAMR, 8000, 1, 6,
         8000, 1, 2, 0},
    };
}

TEST(StreamConverter, EachFormatReachesTheTargetPcm) {
    for (const auto& c : formats()) {
        SCOPED_TRACE(c.name);
        // Odd piece sizes split headers and frames everywhere.
        for (size_t piece : {size_t(1), size_t(417), size_t(1) << 20}) {
            SCOPED_TRACE(piece);
            const Parsed parsed = parse(c.file, 0, piece);
            ASSERT_EQ(parsed.status, noErr);
            EXPECT_EQ(parsed.ready, 1u);
            EXPECT_EQ(parsed.format.mFormatID, c.formatID);
            EXPECT_EQ(parsed.format.mSampleRate, c.sourceRate);
            EXPECT_EQ(parsed.format.mChannelsPerFrame, c.sourceChannels);
            EXPECT_EQ(parsed.dataOffset, c.dataOffset);
            // The packets are exactly the bytes after the data offset.
            size_t total = 0;
            for (const auto& p : parsed.client.packets) total += p.bytes.size();
            EXPECT_EQ(total, c.file.size() - size_t(c.dataOffset));
            if (piece != 1) continue;

            const auto pcm = convert(parsed, pcm16(c.targetRate, c.targetChannels));
            const double frames = double(pcm.size()) / c.targetChannels;
            EXPECT_NEAR(frames, c.seconds * c.targetRate, c.tolerance * c.targetRate + 2);
            const double hz =
                audiotest::zeroCrossingFrequency(pcm, int(c.targetRate), int(c.targetChannels));
            EXPECT_NEAR(hz, 440, 440 * 0.01);
            if (c.targetChannels == 2) {
                // Both channels carry the tone (forced stereo from mono).
                double diff = 0;
                for (size_t i = 0; i + 1 < pcm.size(); i += 2)
                    diff += std::abs(pcm[i] - pcm[i + 1]);
                EXPECT_LT(diff / (pcm.size() / 2), 200);
            }
        }
    }
}

TEST(StreamConverter, PropertiesAreAnnouncedBeforeReady) {
    for (const auto& c : formats()) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(c.file, 0, 7);
        const auto& a = parsed.client.announced;
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back(), kAudioFileStreamProperty_ReadyToProducePackets);
        for (auto id : {kAudioFileStreamProperty_DataFormat, kAudioFileStreamProperty_DataOffset,
                        kAudioFileStreamProperty_FileFormat}) {
            EXPECT_NE(std::find(a.begin(), a.end(), id), a.end());
        }
        EXPECT_EQ(std::count(a.begin(), a.end(), kAudioFileStreamProperty_ReadyToProducePackets),
                  1);
    }
}

TEST(StreamConverter, HintThatContradictsTheContentFails) {
    const Bytes mp3 = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1), 44100, 1);
    const Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 1), 8000, 1);
    struct Case {
        const char* name;
        const Bytes* file;
        AudioFileTypeID hint;
        OSStatus expected;
    };
    const Case cases[] = {
        {"WAVE hint on MP3", &mp3, kAudioFileWAVEType, kAudioFileStreamError_UnsupportedFileType},
        {"AMR hint on WAVE", &wav, kAudioFileAMRType, kAudioFileStreamError_UnsupportedFileType},
        {"MP3 hint on MP3", &mp3, kAudioFileMP3Type, noErr},
        {"no hint on MP3", &mp3, 0, noErr},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(*c.file, c.hint);
        EXPECT_EQ(parsed.status, c.expected) << c.name;
        if (c.expected != noErr) {
            EXPECT_EQ(parsed.ready, 0u) << c.name;
            EXPECT_TRUE(parsed.client.packets.empty()) << c.name;
        }
    }
}

TEST(StreamConverter, GarbageIsRefused) {
    Bytes noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
    EXPECT_EQ(parse(noise, 0).status, kAudioFileStreamError_UnsupportedFileType);
    // A WAVE header whose format chunk claims to be enormous.
    Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 0.1), 8000, 1);
    wav[16] = 0xFF;
    wav[17] = 0xFF;
    EXPECT_EQ(parse(wav, 0).status, kAudioFileStreamError_InvalidFile);
}

TEST(StreamConverter, LameTagGivesThePacketTable) {
    // LAME's own Xing/Info frame, as files from an encoder carry it.
    lame_global_flags* gf = lame_init();
    lame_set_num_channels(gf, 1);
    lame_set_in_samplerate(gf, 44100);
    lame_set_brate(gf, 64);
    lame_set_mode(gf, MONO);
    lame_set_bWriteVbrTag(gf, 1);
    lame_set_write_id3tag_automatic(gf, 0);
    lame_init_params(gf);
    auto pcm = audiotest::tone(440, 44100, 1, 1);
    Bytes out(200000);
    int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(pcm.size()), out.data(),
                               int(out.size()));
    n += lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
    out.resize(size_t(n));
    // The tag frame is written last, over the first frame.
    const size_t tagBytes = lame_get_lametag_frame(gf, out.data(), out.size());
    const int delay = lame_get_encoder_delay(gf);
    const int padding = lame_get_encoder_padding(gf);
    lame_close(gf);
    ASSERT_GT(tagBytes, 0u);

    const Parsed parsed = parse(out, kAudioFileMP3Type);
    ASSERT_EQ(parsed.status, noErr);
    ASSERT_TRUE(parsed.havePacketTable);
    EXPECT_EQ(parsed.packetTable.mPrimingFrames, delay + 529);
    EXPECT_EQ(parsed.packetTable.mRemainderFrames, std::max(0, padding - 529));
    EXPECT_EQ(parsed.packetTable.mNumberValidFrames, 44100);
    // The tag frame holds no audio: data starts after it.
    EXPECT_EQ(parsed.dataOffset, SInt64(tagBytes));
}

TEST(StreamConverter, DecodableFormatsAreListed) {
    UInt32 size = 0;
    ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size),
              noErr);
    std::vector<AudioFormatID> ids(size / sizeof(AudioFormatID));
    ASSERT_EQ(
        AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size, ids.data()),
        noErr);
    for (auto id : {kAudioFormatLinearPCM, kAudioFormatMPEGLayer3, kAudioFormatAMR})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
}

}  // namespace
