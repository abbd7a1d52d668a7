// Audio arriving in network-sized pieces: the file stream finds the format
// and whole packets, the converter turns them into the PCM the output
// wants. Fixtures are made here: MP3 with LAME, AMR with opencore-amr, WAV
// with our writer, CAF with the platform's file writer and by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFile.h"
#include "AudioToolbox/AudioFileStream.h"
#include "Foundation/NSURL.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

using audiotest::Bytes;

// Sends sound files through the file stream in pieces, records what it announces and delivers, and
// pulls the packets through the converter as PCM. parse does the first half and returns a Parsed;
// convert does the second, with Feeder lending the converter the bytes held in that Parsed, which
// must therefore outlive the conversion. A Packet owns a copy of its bytes, so it stays valid
// after the stream is closed; for PCM it may hold a whole block of frames. formats() supplies
// files that must play, while cafFile also builds ones that must be refused.
struct Packet {
    Bytes bytes;
};

// What a client of the stream sees: the properties in the order they were
// announced, and the packets.
struct StreamClient {
    // Repeats are kept, so a test can check both which property came last and how often one was
    // announced.
    std::vector<AudioFileStreamPropertyID> announced;
    std::vector<Packet> packets;
    bool described = true;  // every packet batch came with descriptions

    static void onProperty(void* self, AudioFileStreamID, AudioFileStreamPropertyID id,
                           AudioFileStreamPropertyFlags*) {
        static_cast<StreamClient*>(self)->announced.push_back(id);
    }
    // Handles both forms of a batch. Without descriptions the packets have a constant size and the
    // batch is kept as one block. With them it is cut up: descriptions {0, 417} and {417, 418} as
    // offset and size over 835 bytes give two packets.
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
            // Offsets count from the start of this batch, not of the file, so the end of a packet
            // is held against the batch's own byte count.
            EXPECT_LE(size_t(d.mStartOffset) + d.mDataByteSize, bytes);
            c->packets.push_back({Bytes(p + d.mStartOffset, p + d.mStartOffset + d.mDataByteSize)});
        }
    }
};

struct Parsed {
    OSStatus status = noErr;
    StreamClient client;
    AudioStreamBasicDescription format;
    // Starts at -1 because 0 is a real answer: a plain MP3 has its audio at the first byte.
    SInt64 dataOffset = -1;
    UInt32 ready = 0;
    bool havePacketTable = false;
    AudioFilePacketTableInfo packetTable;
};

// Feeding stops at the first error, and the properties are asked for afterwards in either case, so
// a refused file still reports ready as 0. The stream holds a pointer to out.client, which is why
// it is closed before out is returned.
Parsed parse(const Bytes& file, AudioFileTypeID hint, size_t piece = 1000) {
    Parsed out;
    AudioFileStreamID stream = nullptr;
    EXPECT_EQ(AudioFileStreamOpen(&out.client, StreamClient::onProperty, StreamClient::onPackets,
                                  hint, &stream),
              noErr);
    for (size_t at = 0; at < file.size() && out.status == noErr; at += piece) {
        // The last piece may be short: 2500 bytes in pieces of 1000 go in as 1000, 1000 and 500.
        const size_t n = std::min(piece, file.size() - at);
        out.status = AudioFileStreamParseBytes(stream, UInt32(n), file.data() + at, 0);
    }
    // The size is passed in and out, so it is set again before each call to match the field being
    // read.
    UInt32 size = sizeof out.ready;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_ReadyToProducePackets, &size,
                               &out.ready);
    size = sizeof out.format;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat, &size, &out.format);
    size = sizeof out.dataOffset;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataOffset, &size, &out.dataOffset);
    size = sizeof out.packetTable;
    // The packet table is optional, and the status of the call is what tells whether the file had
    // one.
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
    // Zero means compressed input, handed over with a packet description.
    UInt32 bytesPerFrame = 0;  // PCM input
    // A member rather than a local of input, because the converter reads it through a pointer
    // after input has returned.
    AudioStreamPacketDescription desc;

    // Zero packets with noErr signals the end of the input. next stays at the end, so asking again
    // gives the same answer. The number of packets asked for is not consulted: one stored Packet
    // is handed over per call.
    static OSStatus input(AudioConverterRef, UInt32* ioPackets, AudioBufferList* io,
                          AudioStreamPacketDescription** outDescs, void* self) {
        auto* f = static_cast<Feeder*>(self);
        if (f->next == f->packets->size()) {
            *ioPackets = 0;
            return noErr;
        }
        auto& p = (*f->packets)[f->next++];
        // The bytes are lent, not copied, so the packet list must stay unchanged while the
        // converter runs. The cast is needed because mData is not a pointer to const.
        io->mBuffers[0].mData = const_cast<uint8_t*>(p.bytes.data());
        io->mBuffers[0].mDataByteSize = UInt32(p.bytes.size());
        // In PCM one packet is one frame, so a block of 1000 bytes at 4 bytes per frame counts as
        // 250 packets.
        if (f->bytesPerFrame) {
            *ioPackets = UInt32(p.bytes.size() / f->bytesPerFrame);
        } else {
            // Offset 0, because the buffer starts with this packet, and 0 variable frames, because
            // the format fixes the number of frames per packet.
            f->desc = {0, 0, UInt32(p.bytes.size())};
            *ioPackets = 1;
            if (outDescs) *outDescs = &f->desc;
        }
        return noErr;
    }
};

using audiotest::pcm16;

// Writes the lowest bytes of x, highest first: putBE(v, 0x0102, 2) appends 01 02.
void putBE(Bytes& v, uint64_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}
// The type must have at least four characters; exactly four are copied, without the terminator. A
// negative size keeps its bit pattern, so -1 is written as eight FF bytes. The header takes 12
// bytes.
void putChunk(Bytes& v, const char* type, int64_t size) {
    v.insert(v.end(), type, type + 4);
    putBE(v, uint64_t(size), 8);
}

// A CAF file written by hand, so that every field can be set or broken:
// header, 'desc', optionally a chunk to skip, 'data' (its size as given,
// or the true one) with the edit count, then the samples.
struct CafSpec {
    double rate = 16000;
    uint32_t formatID = kAudioFormatLinearPCM;
    uint32_t flags = 2;  // little-endian integers
    uint32_t channels = 1;
    uint32_t bits = 16;
    // Not derived from channels and bits, so a case that changes either must set this too: 16-bit
    // stereo needs 4.
    uint32_t bytesPerPacket = 2;
    uint32_t framesPerPacket = 1;
    // Changes the size written in the chunk header alone; the body stays 32 bytes, 8 for the rate
    // and six fields of 4.
    int64_t descSize = 32;
    bool extraChunk = false;
    int64_t extraSize = 10;
    std::optional<int64_t> dataSize;  // absent: the true size
};

Bytes cafFile(const CafSpec& c, const Bytes& audio) {
    Bytes v{'c', 'a', 'f', 'f'};
    putBE(v, 1, 2);
    putBE(v, 0, 2);
    putChunk(v, "desc", c.descSize);
    // The bits of the double are copied into an integer so that putBE can write them in big-endian
    // order, whatever the host's order.
    uint64_t rateBits;
    std::memcpy(&rateBits, &c.rate, 8);
    putBE(v, rateBits, 8);
    for (uint32_t x :
         {c.formatID, c.flags, c.bytesPerPacket, c.framesPerPacket, c.channels, c.bits})
        putBE(v, x, 4);
    if (c.extraChunk) {
        putChunk(v, "free", c.extraSize);
        // Sizes that are negative or huge get a header without a body: they exist to be refused,
        // and filling INT64_MAX - 4 bytes is impossible.
        if (c.extraSize > 0 && c.extraSize < 1000) v.insert(v.end(), size_t(c.extraSize), 0);
    }
    // The chunk size includes the 4 bytes of the edit count, so 64000 bytes of audio are announced
    // as 64004.
    putChunk(v, "data", c.dataSize.value_or(int64_t(audio.size()) + 4));
    putBE(v, 0, 4);
    v.insert(v.end(), audio.begin(), audio.end());
    return v;
}

// Copies the samples in the host's byte order, so the result is little-endian on a little-endian
// host.
Bytes littleEndian(const std::vector<int16_t>& pcm) {
    Bytes b(pcm.size() * 2);
    std::memcpy(b.data(), pcm.data(), b.size());
    return b;
}

// What the voice recorder's CAF writer makes: the platform's own writer
// with the capture format, closed so the data size is patched in.
Bytes writtenCaf(const std::vector<int16_t>& pcm, double rate, UInt32 channels) {
    // The process id keeps test programs running in parallel apart. Calls within one process reuse
    // the name, which works because the file is removed before returning.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("stream-caf-" + std::to_string(::getpid()) + ".caf"))
                                 .string();
    const AudioStreamBasicDescription format = pcm16(rate, channels);
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              noErr);
    // EXPECT does not leave the function, so a failed create has to be caught here before the null
    // file is used.
    if (!file) return {};
    // One packet is one frame: 44100 mono samples are 44100 packets, and 44100 stereo samples
    // would be 22050.
    UInt32 packets = UInt32(pcm.size() / channels);
    EXPECT_EQ(AudioFileWritePackets(file, false, UInt32(pcm.size() * 2), nullptr, 0, &packets,
                                    pcm.data()),
              noErr);
    // Must come before the file is read back, or the bytes could lack what closing writes.
    EXPECT_EQ(AudioFileClose(file), noErr);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Pulls slices of up to 4096 frames until the converter returns none, then gives back the joined
// samples. parsed is used by reference throughout, since Feeder lends its packets.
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
        // Filled in again on each turn, because the converter replaces the byte size with what it
        // produced; without this, a short slice would shrink the room offered to the next.
        list.mBuffers[0] = {out.mChannelsPerFrame, UInt32(slice.size() * 2), slice.data()};
        // Goes in as the room in frames and comes out as the frames delivered, so it is also reset
        // on each turn.
        UInt32 frames = 4096;
        EXPECT_EQ(
            AudioConverterFillComplexBuffer(conv, Feeder::input, &feeder, &frames, &list, nullptr),
            noErr);
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * out.mBytesPerFrame);
        // A short slice does not end the loop; zero frames does, after Feeder has reported the end
        // of its packets.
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
    // Where the audio begins, counted in bytes from the start of the file, with tags and headers
    // included.
    SInt64 dataOffset;
    double targetRate;
    UInt32 targetChannels;
    double seconds;
    double tolerance;  // seconds of codec delay and padding allowed
};

std::vector<Format> formats() {
    const double f = 440;
    // WAV audio starts at 44: 12 bytes of RIFF header, 24 of format chunk and 8 of data header.
    // AMR starts after its 6-byte magic. The skipped CAF chunk adds its 12-byte header and 333
    // bytes to 68, giving 413. Tolerance is 0 where the rate does not change and the codec adds no
    // padding, and larger for MP3, whose encoder pads both ends.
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
        // Header 8, 'desc' 12 + 32, 'data' 12 + the edit count 4.
        {"caf 16k mono", cafFile({}, littleEndian(audiotest::tone(f, 16000, 1, 2))),
         kAudioFormatLinearPCM, 16000, 1, 68, 44100, 2, 2, 0.001},
        {"caf written, 44.1k mono", writtenCaf(audiotest::tone(f, 44100, 1, 1), 44100, 1),
         kAudioFormatLinearPCM, 44100, 1, 68, 44100, 1, 1, 0},
        {"caf with a chunk to skip, size left open",
         cafFile({.rate = 22050, .channels = 2, .bytesPerPacket = 4, .extraChunk = true,
                  .extraSize = 333, .dataSize = -1},
                 littleEndian(audiotest::tone(f, 22050, 2, 1))),
         kAudioFormatLinearPCM, 22050, 2, 68 + 12 + 333, 44100, 2, 1, 0.001},
    };
}

TEST(StreamConverter, EachFormatReachesTheTargetPcm) {
    for (const auto& c : formats()) {
        SCOPED_TRACE(c.name);
        // Odd piece sizes split headers and frames everywhere.
        for (size_t piece : {size_t(1), size_t(417), size_t(1) << 20}) {
            // The largest piece, 1 MiB, takes each of these files in a single call.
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
            // A byte lost or delivered twice at the seam between two pieces would change this sum.
            EXPECT_EQ(total, c.file.size() - size_t(c.dataOffset));
            // Conversion is run once per format, on the packets put together from single bytes;
            // the other piece sizes stop at the checks above.
            if (piece != 1) continue;

            const auto pcm = convert(parsed, pcm16(c.targetRate, c.targetChannels));
            const double frames = double(pcm.size()) / c.targetChannels;
            // The 2 extra frames allow for rounding when the tolerance is 0. For the first MP3, 2
            // seconds at 44100 give 88200 frames, give or take 0.08 * 44100 + 2 = 3530.
            EXPECT_NEAR(frames, c.seconds * c.targetRate, c.tolerance * c.targetRate + 2);
            const double hz =
                audiotest::zeroCrossingFrequency(pcm, int(c.targetRate), int(c.targetChannels));
            // Within 4.4 Hz. Samples taken at a wrong rate or channel count would shift the pitch
            // far beyond that, even if the length happened to fit.
            EXPECT_NEAR(hz, 440, 440 * 0.01);
            if (c.targetChannels == 2) {
                // Both channels carry the tone (forced stereo from mono).
                double diff = 0;
                for (size_t i = 0; i + 1 < pcm.size(); i += 2)
                    diff += std::abs(pcm[i] - pcm[i + 1]);
                // The mean difference per frame, in 16-bit sample steps. It is not required to be
                // zero, because lossy coding may leave the two channels slightly apart.
                EXPECT_LT(diff / (pcm.size() / 2), 200);
            }
        }
    }
}

TEST(StreamConverter, PropertiesAreAnnouncedBeforeReady) {
    for (const auto& c : formats()) {
        SCOPED_TRACE(c.name);
        // Pieces of 7 bytes are shorter than the headers, so the properties have to be gathered
        // over several calls.
        const Parsed parsed = parse(c.file, 0, 7);
        const auto& a = parsed.client.announced;
        ASSERT_FALSE(a.empty());
        // A client sets up its converter when this one arrives, so whatever it needs must have
        // been announced by then.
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
        // Points at the locals above, which saves copying the files into the table.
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
            // The contradiction has to be found before the stream turns ready; a client must not
            // receive packets from a file that is then refused.
            EXPECT_EQ(parsed.ready, 0u) << c.name;
            EXPECT_TRUE(parsed.client.packets.empty()) << c.name;
        }
    }
}

TEST(StreamConverter, GarbageIsRefused) {
    Bytes noise(4096);
    // A fixed pattern, so a failure can be repeated. It holds no MPEG sync: the byte after 0xFF is
    // 0x24, whose top three bits are not all set.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
    EXPECT_EQ(parse(noise, 0).status, kAudioFileStreamError_UnsupportedFileType);
    // A WAVE header whose format chunk claims to be enormous.
    Bytes wav = audiotest::encodeWav(audiotest::tone(440, 8000, 1, 0.1), 8000, 1);
    // The format chunk's size is a little-endian number at offset 16. Setting its two low bytes
    // makes it 65535. The RIFF header stays intact, so the type is still recognised and the error
    // is an invalid file, not an unsupported type.
    wav[16] = 0xFF;
    wav[17] = 0xFF;
    EXPECT_EQ(parse(wav, 0).status, kAudioFileStreamError_InvalidFile);
}

// CAF from other people: the stream refuses what it cannot play as a clear
// error, never reads past what a chunk holds, and skips nothing it should
// have read.
TEST(StreamConverter, CafThatCannotBePlayedIsRefused) {
    const Bytes audio = littleEndian(audiotest::tone(440, 16000, 1, 0.2));
    const Bytes good = cafFile({}, audio);
    // 30 bytes are the 8-byte file header, the 12-byte chunk header and 10 of the description's 32
    // bytes.
    Bytes truncatedDesc(good.begin(), good.begin() + 30);
    Bytes badVersion = good;
    // The version is a big-endian number in bytes 4 and 5, so this turns 1 into 2.
    badVersion[5] = 2;
    struct Case {
        const char* name;
        Bytes file;
        OSStatus expected;
    };
    // Related fields are changed together where one alone would blur the reason: with no channels
    // the packet size is 0 as well, so the two still agree. A size of -1 is an error for 'desc',
    // though 'data' may use it for an open end. The extra chunk's body starts at 8 + 44 + 12 = 64,
    // so adding INT64_MAX - 4 to that would overflow a signed 64-bit offset.
    const Case cases[] = {
        {"compressed (AAC)", cafFile({.formatID = fourCC("aac ")}, audio),
         kAudioFileStreamError_UnsupportedDataFormat},
        {"IMA ADPCM",
         cafFile({.formatID = fourCC("ima4"), .bytesPerPacket = 34, .framesPerPacket = 64}, audio),
         kAudioFileStreamError_UnsupportedDataFormat},
        {"desc of another length", cafFile({.descSize = 40}, audio),
         kAudioFileStreamError_InvalidFile},
        {"desc size overflows", cafFile({.descSize = -1}, audio),
         kAudioFileStreamError_InvalidFile},
        {"packet size not the frame size", cafFile({.bytesPerPacket = 3}, audio),
         kAudioFileStreamError_InvalidFile},
        {"no channels", cafFile({.channels = 0, .bytesPerPacket = 0}, audio),
         kAudioFileStreamError_InvalidFile},
        {"12-bit samples", cafFile({.bits = 12}, audio), kAudioFileStreamError_InvalidFile},
        {"rate not a number", cafFile({.rate = std::nan("")}, audio),
         kAudioFileStreamError_InvalidFile},
        {"several frames per packet", cafFile({.framesPerPacket = 2}, audio),
         kAudioFileStreamError_InvalidFile},
        {"chunk with a negative size", cafFile({.extraChunk = true, .extraSize = -5}, audio),
         kAudioFileStreamError_InvalidFile},
        {"chunk past any file", cafFile({.extraChunk = true, .extraSize = INT64_MAX - 4}, audio),
         kAudioFileStreamError_InvalidFile},
        {"data too short for its edit count", cafFile({.dataSize = 2}, audio),
         kAudioFileStreamError_InvalidFile},
        {"version 2", badVersion, kAudioFileStreamError_UnsupportedFileType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole and byte by byte, because the error must not depend on how much of the file has
        // arrived at once.
        for (size_t piece : {size_t(1), size_t(1) << 20}) {
            const Parsed parsed = parse(c.file, 0, piece);
            EXPECT_EQ(parsed.status, c.expected);
            EXPECT_EQ(parsed.ready, 0u);
            EXPECT_TRUE(parsed.client.packets.empty());
        }
    }
    // A file cut inside its description waits for the rest: no error, no
    // packets, not ready.
    const Parsed cut = parse(truncatedDesc, 0);
    EXPECT_EQ(cut.status, noErr);
    EXPECT_EQ(cut.ready, 0u);
    EXPECT_TRUE(cut.client.packets.empty());

    // A data chunk shorter than the file: the bytes after it are not audio.
    Bytes trailing = cafFile({.dataSize = int64_t(audio.size()) + 4}, audio);
    // A complete further chunk: the type, an 8-byte size of 2 and two bytes of content, 14 bytes
    // in all. Counting them as audio would make the total too large.
    trailing.insert(trailing.end(), {'i', 'n', 'f', 'o', 0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y'});
    const Parsed bounded = parse(trailing, kAudioFileCAFType, 417);
    ASSERT_EQ(bounded.status, noErr);
    size_t total = 0;
    for (const auto& p : bounded.client.packets) total += p.bytes.size();
    EXPECT_EQ(total, audio.size());

    // Big-endian samples are described as such, and the converter, which
    // takes little-endian 16-bit PCM, refuses them instead of playing noise.
    const Parsed big = parse(cafFile({.flags = 0}, audio), 0);
    // The stream itself accepts these samples; it is creating the converter that must fail.
    ASSERT_EQ(big.status, noErr);
    EXPECT_TRUE(big.format.mFormatFlags & kLinearPCMFormatFlagIsBigEndian);
    // Set to null beforehand, so the check below shows that a failed call leaves no converter
    // behind.
    AudioConverterRef conv = nullptr;
    const AudioStreamBasicDescription target = pcm16(44100, 2);
    EXPECT_NE(AudioConverterNew(&big.format, &target, &conv), noErr);
    EXPECT_EQ(conv, nullptr);
    // A CAF hint on an MP3 is refused like any contradicting hint.
    const Bytes mp3 = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1), 44100, 1);
    EXPECT_EQ(parse(mp3, kAudioFileCAFType).status, kAudioFileStreamError_UnsupportedFileType);
}

TEST(StreamConverter, LameTagGivesThePacketTable) {
    // LAME's own Xing/Info frame, as files from an encoder carry it.
    lame_global_flags* gf = lame_init();
    lame_set_num_channels(gf, 1);
    lame_set_in_samplerate(gf, 44100);
    lame_set_brate(gf, 64);
    lame_set_mode(gf, MONO);
    lame_set_bWriteVbrTag(gf, 1);
    // An ID3 tag in front would move the tag frame away from the first byte, and the data offset
    // checked at the end would no longer equal tagBytes.
    lame_set_write_id3tag_automatic(gf, 0);
    // The settings above take effect here, so they have to come before it.
    lame_init_params(gf);
    auto pcm = audiotest::tone(440, 44100, 1, 1);
    Bytes out(200000);
    // The input is mono, so the same samples are passed for left and right.
    int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(pcm.size()), out.data(),
                               int(out.size()));
    // Appends the frames LAME still holds back. Without it the end of the tone would be missing
    // and the padding not yet settled.
    n += lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
    out.resize(size_t(n));
    // The tag frame is written last, over the first frame.
    const size_t tagBytes = lame_get_lametag_frame(gf, out.data(), out.size());
    // Delay and padding are read after the flush and before lame_close frees the encoder.
    const int delay = lame_get_encoder_delay(gf);
    const int padding = lame_get_encoder_padding(gf);
    lame_close(gf);
    ASSERT_GT(tagBytes, 0u);

    const Parsed parsed = parse(out, kAudioFileMP3Type);
    ASSERT_EQ(parsed.status, noErr);
    ASSERT_TRUE(parsed.havePacketTable);
    // A decoder adds 529 samples of its own delay, so that many move from the padding at the end
    // to the priming at the start. A delay of 576 gives 1105 priming frames. The sum is unchanged,
    // so the valid frames remain the 44100 that were encoded.
    EXPECT_EQ(parsed.packetTable.mPrimingFrames, delay + 529);
    // Padding shorter than 529 would give a negative count, so it is held at 0.
    EXPECT_EQ(parsed.packetTable.mRemainderFrames, std::max(0, padding - 529));
    EXPECT_EQ(parsed.packetTable.mNumberValidFrames, 44100);
    // The tag frame holds no audio: data starts after it.
    EXPECT_EQ(parsed.dataOffset, SInt64(tagBytes));
}

TEST(StreamConverter, DecodableFormatsAreListed) {
    UInt32 size = 0;
    // The first call gives the size in bytes, which sets the length of the list the second call
    // fills.
    ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size),
              noErr);
    std::vector<AudioFormatID> ids(size / sizeof(AudioFormatID));
    ASSERT_EQ(
        AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size, ids.data()),
        noErr);
    // The list may hold further formats and come in any order; these three have to be in it.
    for (auto id : {kAudioFormatLinearPCM, kAudioFormatMPEGLayer3, kAudioFormatAMR})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
}

}  // namespace
