// Audio arriving from the network a piece at a time: the file-stream parser
// never crashes, hands out only packets that lie inside the bytes it was
// given, and whatever it accepts the converter decodes without running
// past its buffers. The first byte chooses the piece size, so headers and
// frames are split at every place.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFileStream.h"

namespace {

// Holds copies of the packets the parser hands to onPackets, one vector each, so they outlive the
// stream, which is closed before the converter reads them.
struct Collected {
    std::vector<std::vector<uint8_t>> packets;
    bool pcm = false;
};

void onProperty(void*, AudioFileStreamID, AudioFileStreamPropertyID,
                AudioFileStreamPropertyFlags*) {}

// Without descriptions the whole run of bytes is kept as one entry, whatever the count. With them,
// each packet is cut out by its own offset and size.
void onPackets(void* self, UInt32 bytes, UInt32 count, const void* data,
               AudioStreamPacketDescription* descs) {
    auto* c = static_cast<Collected*>(self);
    const auto* p = static_cast<const uint8_t*>(data);
    if (count == 0 || bytes == 0) std::abort();
    if (!descs) {
        c->packets.emplace_back(p, p + bytes);
        return;
    }
    for (UInt32 i = 0; i < count; ++i) {
        // The sign is tested first because a negative offset would turn huge in the unsigned cast.
        // The sum is 64-bit so it can't wrap: offset 90 with size 20 in a 100-byte run gives 110
        // and aborts.
        if (descs[i].mStartOffset < 0 ||
            uint64_t(descs[i].mStartOffset) + descs[i].mDataByteSize > bytes)
            std::abort();
        c->packets.emplace_back(p + descs[i].mStartOffset,
                                p + descs[i].mStartOffset + descs[i].mDataByteSize);
    }
}

// The read position that input() advances across fills. A bytesPerFrame of 0 means packets that
// need a description, and desc lives here because its address must stay valid after the callback
// returns.
struct Feed {
    Collected* c;
    size_t next = 0;
    UInt32 bytesPerFrame = 0;
    AudioStreamPacketDescription desc;
};

OSStatus input(AudioConverterRef, UInt32* ioPackets, AudioBufferList* io,
               AudioStreamPacketDescription** descs, void* self) {
    auto* f = static_cast<Feed*>(self);
    // Zero packets with noErr tells the converter that the input has ended, rather than failed.
    if (f->next == f->c->packets.size()) {
        *ioPackets = 0;
        return noErr;
    }
    // One stored entry per call, passed by pointer without a copy, so the collected packets must
    // stay unchanged until the converter is done.
    auto& p = f->c->packets[f->next++];
    io->mBuffers[0].mData = p.data();
    io->mBuffers[0].mDataByteSize = UInt32(p.size());
    // Linear PCM counts each frame as a packet: 1000 bytes at 4 per frame are reported as 250.
    if (f->bytesPerFrame) {
        *ioPackets = UInt32(p.size() / f->bytesPerFrame);
    } else {
        f->desc = {0, 0, UInt32(p.size())};
        *ioPackets = 1;
        *descs = &f->desc;
    }
    return noErr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // From 1 byte (first byte 0) to 1786 (255 * 7 + 1). The added 1 keeps the parse loop moving
    // forward.
    const size_t piece = size_t(bytes[0]) * 7 + 1;
    ++bytes;
    --size;
    Collected collected;
    AudioFileStreamID stream = nullptr;
    AudioFileStreamOpen(&collected, onProperty, onPackets, 0, &stream);
    OSStatus status = noErr;
    // Stops at the first parse error, but packets collected before it still go on to the
    // converter.
    for (size_t at = 0; at < size && status == noErr; at += piece)
        status =
            AudioFileStreamParseBytes(stream, UInt32(std::min(piece, size - at)), bytes + at, 0);
    AudioStreamBasicDescription format;
    UInt32 formatSize = sizeof format;
    // The format has to be read while the stream is still open.
    const bool haveFormat = AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat,
                                                       &formatSize, &format) == noErr;
    AudioFileStreamClose(stream);
    if (!haveFormat || collected.packets.empty()) return 0;

    AudioStreamBasicDescription out;
    out.mSampleRate = 44100;
    out.mFormatID = kAudioFormatLinearPCM;
    out.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    out.mFramesPerPacket = 1;
    out.mChannelsPerFrame = 2;
    out.mBitsPerChannel = 16;
    // Two channels of 16 bits make 4 bytes per frame, and a PCM packet is one frame.
    out.mBytesPerFrame = out.mBytesPerPacket = 4;
    AudioConverterRef conv = nullptr;
    if (AudioConverterNew(&format, &out, &conv) != noErr) return 0;
    Feed feed{&collected};
    if (format.mFormatID == kAudioFormatLinearPCM) feed.bytesPerFrame = format.mBytesPerFrame;
    std::vector<int16_t> slice(2048 * 2);
    // A bounded number of fills: 30 s of output at most.
    for (int i = 0; i < 700; ++i) {
        // Rebuilt for each fill, since the call overwrites the sizes and the frame count with what
        // it produced. The buffer offers 8192 bytes, exactly 2048 stereo frames.
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] = {2, UInt32(slice.size() * 2), slice.data()};
        UInt32 frames = 2048;
        // The status is not looked at: a fill that yields no frames ends the loop, whether from an
        // error or the end of input.
        AudioConverterFillComplexBuffer(conv, input, &feed, &frames, &list, nullptr);
        if (frames > 2048) std::abort();
        if (frames == 0) break;
    }
    AudioConverterDispose(conv);
    return 0;
}
