// Reading audio through callbacks, as a streaming player reads the bytes it
// holds: the properties it asks for, packets read back in buffer-sized
// steps and decoded to the output format, and hints that contradict the
// content refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFile.h"
#include "AudioToolbox/AudioFileRead.h"
#include "Foundation/NSURL.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

using audiotest::Bytes;

// Stands in for a file on disk. The callbacks look at the vector afresh on each call, so a test
// can replace the bytes while the file is open. The object must stay in place until the file is
// closed, since the file holds its address.
struct Memory {
    Bytes bytes;
    static OSStatus read(void* self, SInt64 at, UInt32 count, void* out, UInt32* actual) {
        auto* m = static_cast<Memory*>(self);
        const size_t size = m->bytes.size();
        // A start beyond the end is pulled back to the end, so such a read succeeds with zero
        // bytes. For 3000 bytes, a read of 100 at 2950 gives 50, and one at 5000 gives none.
        const size_t from = std::min<size_t>(size_t(at), size);
        *actual = UInt32(std::min<size_t>(count, size - from));
        // Skipped for zero bytes because an empty vector may have a null data pointer, which
        // memcpy does not allow even for a length of zero.
        if (*actual) std::memcpy(out, m->bytes.data() + from, *actual);
        return noErr;
    }
    static SInt64 size(void* self) { return SInt64(static_cast<Memory*>(self)->bytes.size()); }
};

// The null write and set-size callbacks make this a read-only open. A hint of 0 leaves the type to
// be found from the content.
OSStatus open(Memory& m, AudioFileTypeID hint, AudioFileID* file) {
    return AudioFileOpenWithCallbacks(&m, Memory::read, nullptr, Memory::size, nullptr, hint, file);
}

// Works for properties of a fixed size, as the room offered is exactly that of T. Without a status
// pointer a failure fails the test; with one, the caller judges the result, which is how a
// property expected to be absent is asked for.
template <typename T>
T get(AudioFileID file, AudioFilePropertyID id, OSStatus* status = nullptr) {
    T value{};
    UInt32 size = sizeof value;
    const OSStatus s = AudioFileGetProperty(file, id, &size, &value);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, noErr) << std::string(reinterpret_cast<const char*>(&id), 4);
    return value;
}

using audiotest::pcm16;

// A CAF file as the voice recorder's CAF writer leaves it: the platform's
// writer with the capture format, closed.
Bytes writtenCaf(const std::vector<int16_t>& pcm, double rate, UInt32 channels) {
    // The process id keeps test processes running side by side from writing to the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("file-read-caf-" + std::to_string(::getpid()) + ".caf"))
                                 .string();
    const AudioStreamBasicDescription format = pcm16(rate, channels);
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              noErr);
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value,
    // so a failed create has to be caught by hand before the handle is used.
    if (!file) return {};
    // A packet of linear PCM is one frame across all channels, so the packet count divides by the
    // channels while the byte count below is two per sample.
    UInt32 packets = UInt32(pcm.size() / channels);
    EXPECT_EQ(AudioFileWritePackets(file, false, UInt32(pcm.size() * 2), nullptr, 0, &packets,
                                    pcm.data()),
              noErr);
    // Closed before reading back, so that the bytes collected are those of a finished file.
    EXPECT_EQ(AudioFileClose(file), noErr);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Packets read from the file in steps of a fixed buffer, as the decoder does.
struct FileInput {
    AudioFileID file = nullptr;
    // Index of the next packet to read, counted in packets and not bytes.
    SInt64 next = 0;
    // How many packets are sure to fit in the buffer, even if each has the largest size the file
    // reports.
    UInt32 perRead = 0;
    // The converter is given pointers into this buffer and into the descriptions, so both belong
    // to the struct and outlive the callback that fills them.
    Bytes buffer;
    std::vector<AudioStreamPacketDescription> descs;

    static OSStatus input(AudioConverterRef, UInt32* ioPackets, AudioBufferList* io,
                          AudioStreamPacketDescription** outDescs, void* self) {
        auto* f = static_cast<FileInput*>(self);
        // Both counts go in as the room available and come out as what was read.
        UInt32 bytes = UInt32(f->buffer.size());
        UInt32 packets = f->perRead;
        const OSStatus s = AudioFileReadPacketData(f->file, false, &bytes, f->descs.data(), f->next,
                                                   &packets, f->buffer.data());
        // Reaching the end is not passed on as an error. The converter gets the packets that were
        // left, or zero, with noErr, and zero is what tells it that the input is over.
        if (s != noErr && s != kAudioFileEndOfFileError) return s;
        // Moves on by the packets really read, so a short read near the end skips nothing.
        f->next += packets;
        *ioPackets = packets;
        io->mBuffers[0].mData = f->buffer.data();
        io->mBuffers[0].mDataByteSize = bytes;
        // The converter may pass null here when the format needs no packet descriptions.
        if (outDescs) *outDescs = f->descs.data();
        return noErr;
    }
};

TEST(AudioFileRead, PropertiesAndPacketsDecodeToTheTone) {
    struct Case {
        const char* name;
        Bytes file;
        AudioFileTypeID hint;
        AudioFileTypeID type;
        AudioFormatID format;
        // Where the audio starts. AMR has its 6-byte magic first and WAVE a 44-byte header. The
        // CAF value of 68 is an 8-byte file header, a 44-byte description chunk, a 12-byte data
        // chunk header and a 4-byte edit count.
        SInt64 dataOffset;
        double seconds;
        double targetRate;
        UInt32 targetChannels;
    };
    Bytes wavWithTrailer = audiotest::encodeWav(audiotest::tone(440, 22050, 1, 1.5), 22050, 1);
    // A LIST chunk after the audio must not be read as samples.
    const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    wavWithTrailer.insert(wavWithTrailer.end(), list.begin(), list.end());
    // The WAVE case also covers conversion, from 22050 Hz mono to 44100 Hz stereo; the others
    // decode at their own rate and channel count.
    const Case cases[] = {
        {"mp3", audiotest::encodeMp3(audiotest::tone(440, 44100, 2, 2), 44100, 2, 128),
         kAudioFileMP3Type, kAudioFileMP3Type, kAudioFormatMPEGLayer3, 0, 2, 44100, 2},
        {"wav, no hint", wavWithTrailer, 0, kAudioFileWAVEType, kAudioFormatLinearPCM, 44, 1.5,
         44100, 2},
        {"amr", audiotest::encodeAmr(audiotest::tone(440, 8000, 1, 2)), kAudioFileAMRType,
         kAudioFileAMRType, kAudioFormatAMR, 6, 2, 8000, 1},
        {"caf", writtenCaf(audiotest::tone(440, 44100, 1, 1), 44100, 1), kAudioFileCAFType,
         kAudioFileCAFType, kAudioFormatLinearPCM, 68, 1, 44100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Memory memory{c.file};
        AudioFileID file = nullptr;
        ASSERT_EQ(open(memory, c.hint, &file), noErr);
        EXPECT_EQ(get<AudioFileTypeID>(file, kAudioFilePropertyFileFormat), c.type);
        UInt32 listSize = 0;
        ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyFormatList, &listSize, nullptr),
                  noErr);
        EXPECT_EQ(listSize, sizeof(AudioFormatListItem)) << "one entry";
        const auto item = get<AudioFormatListItem>(file, kAudioFilePropertyFormatList);
        EXPECT_EQ(item.mASBD.mFormatID, c.format);
        EXPECT_GT(get<UInt32>(file, kAudioFilePropertyBitRate), 0u);
        EXPECT_EQ(get<SInt64>(file, kAudioFilePropertyDataOffset), c.dataOffset);
        // Audio bytes run from the data offset to the end, except for the
        // WAVE file's trailing chunk.
        const uint64_t trailer = c.type == kAudioFileWAVEType ? list.size() : 0;
        // For the WAVE case, 1.5 s at 22050 Hz is 33075 samples or 66150 bytes: the file's 66206
        // less the 44-byte header and the 12-byte LIST chunk.
        EXPECT_EQ(get<uint64_t>(file, kAudioFilePropertyAudioDataByteCount),
                  c.file.size() - size_t(c.dataOffset) - trailer);
        EXPECT_NEAR(get<Float64>(file, kAudioFilePropertyEstimatedDuration), c.seconds, 0.06);
        OSStatus cookie = noErr;
        // Only the status matters here; passing it keeps the expected failure from failing the
        // test inside the helper.
        get<UInt32>(file, kAudioFilePropertyMagicCookieData, &cookie);
        EXPECT_EQ(cookie, kAudioFileUnsupportedPropertyError) << "no magic cookie";

        const auto format = get<AudioStreamBasicDescription>(file, kAudioFilePropertyDataFormat);
        const auto out = pcm16(c.targetRate, c.targetChannels);
        AudioConverterRef conv = nullptr;
        ASSERT_EQ(AudioConverterNew(&format, &out, &conv), noErr);
        FileInput input;
        input.file = file;
        input.buffer.resize(4096);
        // Compressed formats with packets of varying size report 0 bytes per packet, so the file's
        // upper bound is used instead. Mono 16-bit PCM has 2, which gives 2048 packets for each
        // 4096-byte read.
        const UInt32 perPacket = format.mBytesPerPacket
                                     ? format.mBytesPerPacket
                                     : get<UInt32>(file, kAudioFilePropertyPacketSizeUpperBound);
        ASSERT_GT(perPacket, 0u);
        input.perRead = UInt32(input.buffer.size() / perPacket);
        input.descs.resize(input.perRead);
        std::vector<int16_t> pcm, slice(2048 * c.targetChannels);
        for (;;) {
            AudioBufferList bl{};
            bl.mNumberBuffers = 1;
            bl.mBuffers[0] = {c.targetChannels, UInt32(slice.size() * 2), slice.data()};
            // The call overwrites this with the number of frames produced, so the room has to be
            // stated again on each pass, as does the byte size in the buffer list.
            UInt32 frames = 2048;
            ASSERT_EQ(AudioConverterFillComplexBuffer(conv, FileInput::input, &input, &frames, &bl,
                                                      nullptr),
                      noErr);
            // Success with no frames is how the end shows, once the input callback has run out of
            // packets.
            if (frames == 0) break;
            pcm.insert(pcm.end(), slice.begin(), slice.begin() + frames * c.targetChannels);
        }
        // Goes before the file is closed, because the converter's input callback reads from that
        // file.
        AudioConverterDispose(conv);
        EXPECT_NEAR(double(pcm.size()) / c.targetChannels, c.seconds * c.targetRate,
                    0.06 * c.targetRate);
        // One percent either way. Samples left at 22050 Hz but measured at 44100 would show up as
        // 880 Hz.
        EXPECT_NEAR(audiotest::zeroCrossingFrequency(pcm, int(c.targetRate), int(c.targetChannels)),
                    440, 4.4);
        EXPECT_EQ(AudioFileClose(file), noErr);
    }
}

TEST(AudioFileRead, ContradictingHintsAndReadOnlyOpenFail) {
    Memory mp3{audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1), 44100, 1)};
    Memory wav{audiotest::encodeWav(audiotest::tone(440, 8000, 1, 1), 8000, 1)};
    // 3000 equal bytes that carry the signature of no known container.
    Memory junk{Bytes(3000, 0x41)};
    struct Case {
        const char* name;
        Memory* memory;
        AudioFileTypeID hint;
        OSStatus expected;
    };
    const Case cases[] = {
        {"WAVE hint on MP3", &mp3, kAudioFileWAVEType, kAudioFileUnsupportedFileTypeError},
        {"MP3 hint on WAVE", &wav, kAudioFileMP3Type, kAudioFileUnsupportedFileTypeError},
        {"junk", &junk, 0, kAudioFileUnsupportedFileTypeError},
        {"MP3 hint on MP3", &mp3, kAudioFileMP3Type, noErr},
    };
    for (const auto& c : cases) {
        AudioFileID file = nullptr;
        EXPECT_EQ(open(*c.memory, c.hint, &file), c.expected) << c.name;
        // The handle starts as null on each pass, so this also checks that a refused open leaves
        // nothing behind to close.
        EXPECT_EQ(file != nullptr, c.expected == noErr) << c.name;
        if (file) AudioFileClose(file);
    }
    AudioFileID file = nullptr;
    // The content is a valid MP3, so the refusal comes from the set-size callback alone: supplying
    // one asks for more than reading.
    EXPECT_EQ(AudioFileOpenWithCallbacks(
                  &mp3, Memory::read, nullptr, Memory::size, [](void*, SInt64) { return noErr; }, 0,
                  &file),
              kAudioFilePermissionsError);
}

TEST(AudioFileRead, GlobalInfoNamesTypesForMimeAndExtension) {
    struct Case {
        AudioFilePropertyID selector;
        // Passed as characters with a length. Mixed-case keys such as "Audio/X-WAV" must match as
        // well, and an unknown key is no error but an empty list.
        std::string key;
        std::vector<AudioFileTypeID> expected;
    };
    const Case cases[] = {
        {kAudioFileGlobalInfo_TypesForMIMEType, "audio/mpeg", {kAudioFileMP3Type}},
        {kAudioFileGlobalInfo_TypesForMIMEType, "Audio/X-WAV", {kAudioFileWAVEType}},
        {kAudioFileGlobalInfo_TypesForMIMEType, "audio/amr", {kAudioFileAMRType}},
        {kAudioFileGlobalInfo_TypesForMIMEType, "text/html", {}},
        {kAudioFileGlobalInfo_TypesForExtension, "mp3", {kAudioFileMP3Type}},
        {kAudioFileGlobalInfo_TypesForExtension, "WAV", {kAudioFileWAVEType}},
        {kAudioFileGlobalInfo_TypesForExtension, "amr", {kAudioFileAMRType}},
        {kAudioFileGlobalInfo_TypesForExtension, "txt", {}},
    };
    for (const auto& c : cases) {
        UInt32 size = 0;
        // Asked in two steps: first the size in bytes, which sets how many type entries to make
        // room for, then the entries themselves.
        ASSERT_EQ(AudioFileGetGlobalInfoSize(c.selector, UInt32(c.key.size()), c.key.data(), &size),
                  noErr);
        std::vector<AudioFileTypeID> types(size / sizeof(AudioFileTypeID));
        ASSERT_EQ(AudioFileGetGlobalInfo(c.selector, UInt32(c.key.size()), c.key.data(), &size,
                                         types.data()),
                  noErr);
        EXPECT_EQ(types, c.expected) << c.key;
    }
}

// A file still downloading: opened with the bytes that arrived, it finds
// the packets of later bytes when a read reaches past the ones it knew.
TEST(AudioFileRead, PacketsOfBytesThatArriveAfterOpeningAreFound) {
    const Bytes whole = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1.0), 44100, 1, 128);
    Memory full{whole};
    AudioFileID reference = nullptr;
    ASSERT_EQ(open(full, 0, &reference), noErr);
    // The packet count of the complete file, taken through a separate handle, is what the growing
    // file must reach in the end.
    const auto total = get<uint64_t>(reference, kAudioFilePropertyAudioDataPacketCount);
    AudioFileClose(reference);

    Memory growing{Bytes(whole.begin(), whole.begin() + long(whole.size() / 3))};
    AudioFileID file = nullptr;
    ASSERT_EQ(open(growing, 0, &file), noErr);
    // Packets are numbered from zero, so this count is also the index of the first packet not yet
    // known, the one both reads below ask for.
    const auto early = get<uint64_t>(file, kAudioFilePropertyAudioDataPacketCount);
    EXPECT_LT(early, total);
    Bytes buffer(4096);
    AudioStreamPacketDescription descs[8];
    UInt32 bytes = UInt32(buffer.size()), packets = 1;
    // Past what arrived: the end, for now.
    EXPECT_EQ(
        AudioFileReadPacketData(file, false, &bytes, descs, SInt64(early), &packets, buffer.data()),
        kAudioFileEndOfFileError);
    // The open handle is kept; its callbacks simply find more bytes and a larger size the next
    // time they are called.
    growing.bytes = whole;
    // Both counts were overwritten by the read that hit the end, so they are set again before the
    // retry.
    bytes = UInt32(buffer.size());
    packets = 1;
    EXPECT_EQ(
        AudioFileReadPacketData(file, false, &bytes, descs, SInt64(early), &packets, buffer.data()),
        noErr);
    EXPECT_EQ(packets, 1u);
    // Asking for a single packet is enough to bring the count up to the full total, not just one
    // further.
    EXPECT_EQ(get<uint64_t>(file, kAudioFilePropertyAudioDataPacketCount), total);
    AudioFileClose(file);
}

}  // namespace
