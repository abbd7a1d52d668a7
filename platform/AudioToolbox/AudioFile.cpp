/*
 * Writes PCM packets into a CAF container through stdio. Creation checks the format and lays down
 * a fixed-size header, packet writes seek to a position computed from the packet number, and close
 * goes back to fill in the data size before freeing the handle. The handle carries the format and
 * the furthest audio byte between those calls. The header layout and the two offset constants must
 * change together.
 */
#include "AudioToolbox/AudioFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioToolbox/AudioFileHandle.h"

namespace {

// The CAF 'desc' chunk's own PCM flags.
constexpr uint32_t kCAFLinearPCMFormatFlagIsFloat = 1;
constexpr uint32_t kCAFLinearPCMFormatFlagIsLittleEndian = 2;

// Appends the low `bytes` bytes of x, most significant first, whatever the host's byte order:
// putBE(h, 32, 8) gives seven zero bytes and then 0x20.
void putBE(std::vector<uint8_t>& v, uint64_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> cafHeader(const AudioStreamBasicDescription& f) {
    std::vector<uint8_t> h;
    h.insert(h.end(), {'c', 'a', 'f', 'f'});
    putBE(h, 1, 2);  // version
    putBE(h, 0, 2);  // flags
    h.insert(h.end(), {'d', 'e', 's', 'c'});
    putBE(h, 32, 8);
    // The rate goes out as the bit pattern of its double, so 44100.0 becomes 0x40E5888000000000;
    // passing the double itself to putBE would convert it to an integer.
    uint64_t rateBits;
    std::memcpy(&rateBits, &f.mSampleRate, 8);
    putBE(h, rateBits, 8);
    putBE(h, f.mFormatID, 4);
    uint32_t flags = 0;
    if (f.mFormatFlags & kLinearPCMFormatFlagIsFloat) flags |= kCAFLinearPCMFormatFlagIsFloat;
    // The two flag sets mark byte order from opposite sides, big-endian in the stream format and
    // little-endian in CAF. Little-endian integers give 2, little-endian floats 3.
    if (!(f.mFormatFlags & kLinearPCMFormatFlagIsBigEndian))
        flags |= kCAFLinearPCMFormatFlagIsLittleEndian;
    putBE(h, flags, 4);
    putBE(h, f.mBytesPerPacket, 4);
    putBE(h, f.mFramesPerPacket, 4);
    putBE(h, f.mChannelsPerFrame, 4);
    putBE(h, f.mBitsPerChannel, 4);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putBE(h, ~uint64_t(0), 8);  // size unknown until close
    putBE(h, 0, 4);             // edit count
    return h;
}

// Where the 'data' chunk's size field and its audio start.
constexpr long kDataSizeOffset = 8 + 12 + 32 + 4;
// The size field sits at byte 56, so packet 0 starts at byte 68.
constexpr long kAudioOffset = kDataSizeOffset + 8 + 4;

}  // namespace

OSStatus AudioFileCreateWithURL(const NSURL& inFileRef, AudioFileTypeID inFileType,
                                const AudioStreamBasicDescription* inFormat, AudioFileFlags inFlags,
                                AudioFileID* outAudioFile) {
    if (!inFormat || !outAudioFile) return kAudio_ParamError;
    if (inFileType != kAudioFileCAFType) return kAudioFileUnsupportedFileTypeError;
    const auto& f = *inFormat;
    const bool pcm = f.mFormatID == kAudioFormatLinearPCM && f.mBytesPerPacket > 0 &&
                     f.mFramesPerPacket == 1 && f.mChannelsPerFrame > 0 && f.mBitsPerChannel > 0 &&
                     f.mSampleRate > 0;
    if (!pcm) return kAudioFileUnsupportedDataFormatError;
    const std::string path = inFileRef.path();
    if (path.empty()) return kAudio_ParamError;
    std::error_code ec;
    // Opening with "w+b" truncates, so an existing file has to be refused before that.
    if (!(inFlags & kAudioFileFlags_EraseFile) && std::filesystem::exists(path, ec))
        return kAudioFilePermissionsError;
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (!file) return kAudioFilePermissionsError;
    const auto header = cafHeader(f);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        std::fclose(file);
        return kAudioFileUnspecifiedError;
    }
    auto* id = new OpaqueAudioFileID;
    id->file = file;
    id->format = f;
    *outAudioFile = id;
    return noErr;
}

OSStatus AudioFileWritePackets(AudioFileID inAudioFile, bool, UInt32 inNumBytes,
                               const AudioStreamPacketDescription*, SInt64 inStartingPacket,
                               UInt32* ioNumPackets, const void* inBuffer) {
    if (!inAudioFile || !ioNumPackets || inStartingPacket < 0) return kAudio_ParamError;
    if (!inAudioFile->file) return kAudioFileNotOpenError;
    const uint64_t packetBytes = inAudioFile->format.mBytesPerPacket;
    // Whole packets only: with 4-byte packets, 10 bytes hold 2, however many were asked for. The
    // division relies on creation having refused a zero packet size.
    const uint64_t packets = std::min<uint64_t>(*ioNumPackets, inNumBytes / packetBytes);
    if (packets > 0 && !inBuffer) return kAudio_ParamError;
    const uint64_t bytes = packets * packetBytes;
    const uint64_t at = uint64_t(inStartingPacket) * packetBytes;
    if (at > (uint64_t(1) << 40)) return kAudio_ParamError;
    if (bytes > 0) {
        if (fseeko(inAudioFile->file, off_t(kAudioOffset + at), SEEK_SET) != 0 ||
            std::fwrite(inBuffer, 1, bytes, inAudioFile->file) != bytes)
            return kAudioFileUnspecifiedError;
        // Rewriting earlier packets must not shrink the total: 10 two-byte packets at packet 5 end
        // at byte 30, and writing 10 more at packet 0 leaves it at 30.
        inAudioFile->dataBytes = std::max(inAudioFile->dataBytes, at + bytes);
    }
    *ioNumPackets = UInt32(packets);
    return noErr;
}

OSStatus AudioFileClose(AudioFileID inAudioFile) {
    if (!inAudioFile) return kAudio_ParamError;
    OSStatus status = noErr;
    // A handle opened for reading has no FILE, so it skips the patch and is just deleted, which
    // drops its reference to the reader.
    if (inAudioFile->file) {
        std::vector<uint8_t> size;
        putBE(size, 4 + inAudioFile->dataBytes, 8);  // the edit count, then the audio
        if (fseeko(inAudioFile->file, kDataSizeOffset, SEEK_SET) != 0 ||
            std::fwrite(size.data(), 1, size.size(), inAudioFile->file) != size.size())
            status = kAudioFileUnspecifiedError;
        if (std::fclose(inAudioFile->file) != 0) status = kAudioFileUnspecifiedError;
    }
    delete inAudioFile;
    return status;
}
