#include "AudioToolbox/AudioFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AudioToolbox/AmrDecoder.h"
#include "AudioToolbox/AudioSniffer.h"
#include "AudioToolbox/Mp3Decoder.h"

using platform::audio::AudioContainer;

namespace {

// Bytes the sniffer needs to tell the containers apart ("RIFF....WAVE").
constexpr size_t kSniffBytes = 12;
// Garbage tolerated between MP3 frames before the stream is called broken.
constexpr size_t kMaxResync = 64 * 1024;
// A WAVE 'fmt ' chunk is 16 to 40 bytes; anything far larger is not one.
constexpr uint32_t kMaxFmtChunk = 1024;
// A CAF 'desc' chunk is exactly this long; its chunk headers are 12 bytes.
constexpr int64_t kCafDescChunk = 32;
constexpr size_t kCafChunkHeader = 12;
// The CAF 'desc' chunk's own PCM flags.
constexpr uint32_t kCafPcmIsFloat = 1;
constexpr uint32_t kCafPcmIsLittleEndian = 2;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

AudioContainer containerOfHint(AudioFileTypeID hint) {
    if (hint == kAudioFileMP3Type) return AudioContainer::MP3;
    if (hint == kAudioFileWAVEType) return AudioContainer::WAVE;
    if (hint == kAudioFileAMRType) return AudioContainer::AMR;
    if (hint == kAudioFileCAFType) return AudioContainer::CAF;
    return AudioContainer::Unknown;
}

AudioFileTypeID fileTypeOf(AudioContainer c) {
    switch (c) {
        case AudioContainer::MP3:
            return kAudioFileMP3Type;
        case AudioContainer::WAVE:
            return kAudioFileWAVEType;
        case AudioContainer::AMR:
            return kAudioFileAMRType;
        case AudioContainer::CAF:
            return kAudioFileCAFType;
        default:
            return 0;
    }
}

}  // namespace

struct OpaqueAudioFileStreamID {
    enum class Stage { Sniff, Header, Packets, Failed };

    void* client = nullptr;
    AudioFileStream_PropertyListenerProc propertyProc = nullptr;
    AudioFileStream_PacketsProc packetsProc = nullptr;
    AudioContainer hinted = AudioContainer::Unknown;

    Stage stage = Stage::Sniff;
    OSStatus failure = noErr;
    AudioContainer container = AudioContainer::Unknown;
    std::vector<uint8_t> pending;  // unparsed bytes, starting at `offset`
    SInt64 offset = 0;             // stream position of pending[0]
    SInt64 skip = 0;               // bytes still to drop (a tag, an unknown chunk)
    size_t resynced = 0;

    AudioStreamBasicDescription format;
    SInt64 dataOffset = 0;
    // WAVE and CAF: audio bytes the 'data' chunk still holds (what follows
    // it is other chunks); -1 when its size is not given, as a live writer
    // leaves it.
    SInt64 dataLeft = -1;
    UInt32 bitRate = 0;
    UInt32 maxPacket = 0;
    bool haveFormat = false;
    bool ready = false;
    bool havePacketTable = false;
    AudioFilePacketTableInfo packetTable;

    // Out of the pending bytes: the packets found in this call.
    std::vector<AudioStreamPacketDescription> descs;

    void announce(AudioFileStreamPropertyID property) {
        AudioFileStreamPropertyFlags flags = 0;
        if (propertyProc) propertyProc(client, this, property, &flags);
    }

    OSStatus fail(OSStatus status) {
        stage = Stage::Failed;
        failure = status;
        pending.clear();
        return status;
    }

    void consume(size_t n) {
        pending.erase(pending.begin(), pending.begin() + long(n));
        offset += SInt64(n);
    }

    void becomeReady() {
        haveFormat = true;
        stage = Stage::Packets;
        announce(kAudioFileStreamProperty_FileFormat);
        announce(kAudioFileStreamProperty_DataFormat);
        announce(kAudioFileStreamProperty_DataOffset);
        if (bitRate) announce(kAudioFileStreamProperty_BitRate);
        if (havePacketTable) announce(kAudioFileStreamProperty_PacketTableInfo);
        ready = true;
        announce(kAudioFileStreamProperty_ReadyToProducePackets);
    }

    OSStatus parse(const uint8_t* data, size_t size, AudioFileStreamParseFlags flags);
    OSStatus sniff();
    OSStatus header();
    OSStatus packets();
    OSStatus mp3Header();
    OSStatus wavHeader();
    OSStatus amrHeader();
    OSStatus cafHeader();
    OSStatus cafDescription(const uint8_t* d);
    // Bytes before the next place a frame header parses (all but the last
    // three when none does, as a header may straddle the next call).
    size_t syncGap() const {
        size_t i = 1;
        for (; i + 4 <= pending.size(); ++i) {
            if (platform::audio::parseMpegFrameHeader(pending.data() + i, pending.size() - i))
                return i;
        }
        return pending.size() >= 3 ? pending.size() - 3 : 0;
    }
    void readXing(const uint8_t* frame, const platform::audio::MpegFrameHeader& h);
};

OSStatus OpaqueAudioFileStreamID::parse(const uint8_t* data, size_t size,
                                        AudioFileStreamParseFlags flags) {
    if (stage == Stage::Failed) return failure;
    // After a gap the partial packet belongs to bytes that never come.
    if ((flags & kAudioFileStreamParseFlag_Discontinuity) && stage == Stage::Packets) {
        offset += SInt64(pending.size());
        pending.clear();
    }
    size_t at = 0;
    if (skip > 0) {
        const size_t dropped = size_t(std::min<SInt64>(skip, SInt64(size)));
        skip -= SInt64(dropped);
        offset += SInt64(dropped);
        at = dropped;
    }
    pending.insert(pending.end(), data + at, data + size);
    for (;;) {
        const Stage before = stage;
        const size_t had = pending.size();
        OSStatus status = noErr;
        switch (stage) {
            case Stage::Sniff:
                status = sniff();
                break;
            case Stage::Header:
                status = header();
                break;
            case Stage::Packets:
                return packets();
            case Stage::Failed:
                return failure;
        }
        if (status != noErr) return fail(status);
        if (stage == before && pending.size() == had) return noErr;  // needs more bytes
    }
}

OSStatus OpaqueAudioFileStreamID::sniff() {
    if (pending.size() < kSniffBytes) return noErr;
    container = platform::audio::sniffAudio(pending.data(), pending.size());
    if (container == AudioContainer::Unknown) return kAudioFileStreamError_UnsupportedFileType;
    // A hint is the caller's belief about the bytes; when the bytes say
    // otherwise, parsing them as the hinted type would produce noise.
    if (hinted != AudioContainer::Unknown && hinted != container)
        return kAudioFileStreamError_UnsupportedFileType;
    stage = Stage::Header;
    return noErr;
}

OSStatus OpaqueAudioFileStreamID::header() {
    switch (container) {
        case AudioContainer::MP3:
            return mp3Header();
        case AudioContainer::WAVE:
            return wavHeader();
        case AudioContainer::AMR:
            return amrHeader();
        case AudioContainer::CAF:
            return cafHeader();
        default:
            return kAudioFileStreamError_UnsupportedFileType;
    }
}

OSStatus OpaqueAudioFileStreamID::mp3Header() {
    if (pending.size() < 10) return noErr;
    if (const size_t tag = platform::audio::id3v2TagSize(pending.data(), pending.size())) {
        const size_t now = std::min(tag, pending.size());
        skip = SInt64(tag - now);
        consume(now);
        return noErr;
    }
    const auto h = platform::audio::parseMpegFrameHeader(pending.data(), pending.size());
    if (!h) {
        const size_t gap = syncGap();
        resynced += gap;
        if (resynced > kMaxResync) return kAudioFileStreamError_InvalidFile;
        consume(gap);
        return noErr;
    }
    if (pending.size() < h->frameBytes) return noErr;
    format = {};
    format.mSampleRate = h->sampleRate;
    format.mFormatID = kAudioFormatMPEGLayer3;
    format.mFramesPerPacket = UInt32(h->samplesPerFrame);
    format.mChannelsPerFrame = UInt32(h->channels);
    dataOffset = offset;
    bitRate = UInt32(double(h->frameBytes) * 8 * h->sampleRate / h->samplesPerFrame);
    readXing(pending.data(), *h);
    becomeReady();
    return noErr;
}

// The Xing/Info frame LAME writes first: no audio, but the count of frames
// and, in the LAME extension, the encoder delay and padding that make the
// decoded length exact.
void OpaqueAudioFileStreamID::readXing(const uint8_t* frame,
                                       const platform::audio::MpegFrameHeader& h) {
    const bool mpeg1 = h.samplesPerFrame == 1152;
    const bool crc = (frame[1] & 1) == 0;
    const size_t side = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    size_t p = 4 + (crc ? 2 : 0) + side;
    if (p + 8 > h.frameBytes) return;
    if (std::memcmp(frame + p, "Xing", 4) != 0 && std::memcmp(frame + p, "Info", 4) != 0) return;
    const uint32_t fields = be32(frame + p + 4);
    p += 8;
    uint32_t frames = 0;
    if (fields & 1) {
        if (p + 4 > h.frameBytes) return;
        frames = be32(frame + p);
        p += 4;
    }
    if (fields & 2) p += 4;
    if (fields & 4) p += 100;
    if (fields & 8) p += 4;
    // Encoder name (9), revision (1), low-pass (1), replay gain (8), flags
    // (1), bit rate (1), then two 12-bit counts.
    p += 21;
    if (p + 3 > h.frameBytes || !(fields & 1)) return;
    const int delay = (frame[p] << 4) | (frame[p + 1] >> 4);
    const int padding = ((frame[p + 1] & 0x0F) << 8) | frame[p + 2];
    // The MP3 decoder itself lags 529 samples behind what the encoder
    // counted.
    constexpr int kDecoderDelay = 529;
    packetTable.mPrimingFrames = delay + kDecoderDelay;
    packetTable.mRemainderFrames = std::max(0, padding - kDecoderDelay);
    packetTable.mNumberValidFrames = SInt64(frames) * h.samplesPerFrame -
                                     packetTable.mPrimingFrames - packetTable.mRemainderFrames;
    if (packetTable.mNumberValidFrames < 0) packetTable.mNumberValidFrames = 0;
    havePacketTable = true;
    // The tag frame decodes to silence; it is not a packet of the stream.
    consume(h.frameBytes);
    dataOffset = offset;
}

OSStatus OpaqueAudioFileStreamID::wavHeader() {
    if (offset == 0) {
        if (pending.size() < 12) return noErr;
        consume(12);  // "RIFF", size, "WAVE" (checked by the sniffer)
        return noErr;
    }
    if (pending.size() < 8) return noErr;
    const uint32_t chunk = be32(pending.data());
    const uint32_t chunkSize = le32(pending.data() + 4);
    if (chunk == fourCC("fmt ")) {
        if (chunkSize < 16 || chunkSize > kMaxFmtChunk) return kAudioFileStreamError_InvalidFile;
        const size_t whole = 8 + chunkSize + (chunkSize & 1);
        if (pending.size() < whole) return noErr;
        const uint8_t* f = pending.data() + 8;
        uint16_t tag = le16(f);
        if (tag == 0xFFFE && chunkSize >= 26) tag = le16(f + 24);
        const uint16_t channels = le16(f + 2);
        const uint32_t rate = le32(f + 4);
        const uint16_t blockAlign = le16(f + 12);
        const uint16_t bits = le16(f + 14);
        if ((tag != 1 && tag != 3) || channels == 0 || channels > 8 || rate == 0 || rate > 384000 ||
            bits == 0 || bits > 32 || bits % 8 != 0 || blockAlign != channels * bits / 8)
            return kAudioFileStreamError_InvalidFile;
        format = {};
        format.mSampleRate = rate;
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags = (tag == 3 ? kLinearPCMFormatFlagIsFloat
                                        : (bits > 8 ? kLinearPCMFormatFlagIsSignedInteger : 0)) |
                              kLinearPCMFormatFlagIsPacked;
        format.mBytesPerPacket = blockAlign;
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = blockAlign;
        format.mChannelsPerFrame = channels;
        format.mBitsPerChannel = bits;
        bitRate = rate * blockAlign * 8;
        maxPacket = blockAlign;
        haveFormat = true;
        consume(whole);
        return noErr;
    }
    if (chunk == fourCC("data")) {
        if (!haveFormat) return kAudioFileStreamError_InvalidFile;
        // 0 and 0xFFFFFFFF are what writers that cannot seek back leave.
        dataLeft = (chunkSize == 0 || chunkSize == 0xFFFFFFFFu) ? -1 : SInt64(chunkSize);
        consume(8);
        dataOffset = offset;
        becomeReady();
        return noErr;
    }
    // Any other chunk (LIST, fact …) is skipped without being kept.
    const SInt64 whole = 8 + SInt64(chunkSize) + (chunkSize & 1);
    const size_t now = size_t(std::min<SInt64>(whole, SInt64(pending.size())));
    skip = whole - SInt64(now);
    consume(now);
    return noErr;
}

OSStatus OpaqueAudioFileStreamID::amrHeader() {
    if (offset == 0) {
        consume(platform::audio::kAmrMagicSize);
        return noErr;
    }
    if (pending.empty()) return noErr;
    const size_t frame = platform::audio::amrFrameBytes(pending[0]);
    if (frame == 0) return kAudioFileStreamError_InvalidFile;
    if (pending.size() < frame) return noErr;
    format = {};
    format.mSampleRate = platform::audio::kAmrSampleRate;
    format.mFormatID = kAudioFormatAMR;
    format.mFramesPerPacket = platform::audio::kAmrFrameSamples;
    format.mChannelsPerFrame = 1;
    dataOffset = offset;
    maxPacket = 32;
    becomeReady();
    return noErr;
}

// CAF: the file header, then chunks of a four-character type and a signed
// 64-bit big-endian size. The 'desc' chunk comes first; the 'data' chunk
// starts with a 4-byte edit count, and its size may read -1 (up to the end
// of the file) when the writer never closed it. Other chunks are skipped.
// Only linear PCM is taken: packets of a fixed size that need no packet
// table.
OSStatus OpaqueAudioFileStreamID::cafHeader() {
    if (offset == 0) {
        if (pending.size() < 8) return noErr;
        consume(8);  // "caff", version 1 (checked by the sniffer), flags
        return noErr;
    }
    if (pending.size() < kCafChunkHeader) return noErr;
    const uint32_t chunk = be32(pending.data());
    const int64_t chunkSize = int64_t(be64(pending.data() + 4));
    // The description must come first: nothing else can be read without it.
    if (!haveFormat && chunk != fourCC("desc")) return kAudioFileStreamError_InvalidFile;
    if (chunk == fourCC("desc")) {
        if (haveFormat || chunkSize != kCafDescChunk) return kAudioFileStreamError_InvalidFile;
        if (pending.size() < kCafChunkHeader + size_t(kCafDescChunk)) return noErr;
        if (const OSStatus status = cafDescription(pending.data() + kCafChunkHeader)) return status;
        consume(kCafChunkHeader + size_t(kCafDescChunk));
        return noErr;
    }
    if (chunk == fourCC("data")) {
        if (chunkSize != -1 && chunkSize < 4) return kAudioFileStreamError_InvalidFile;
        if (pending.size() < kCafChunkHeader + 4) return noErr;
        dataLeft = chunkSize == -1 ? -1 : chunkSize - 4;
        consume(kCafChunkHeader + 4);
        dataOffset = offset;
        becomeReady();
        return noErr;
    }
    // A size that is negative, or that runs past what a file can hold,
    // is damage, never a chunk to skip.
    if (chunkSize < 0 ||
        chunkSize > std::numeric_limits<int64_t>::max() - SInt64(kCafChunkHeader) - offset)
        return kAudioFileStreamError_InvalidFile;
    const SInt64 whole = SInt64(kCafChunkHeader) + chunkSize;
    const size_t now = size_t(std::min<SInt64>(whole, SInt64(pending.size())));
    skip = whole - SInt64(now);
    consume(now);
    return noErr;
}

OSStatus OpaqueAudioFileStreamID::cafDescription(const uint8_t* d) {
    const uint64_t rateBits = be64(d);
    double rate = 0;
    std::memcpy(&rate, &rateBits, sizeof rate);
    const uint32_t formatID = be32(d + 8);
    const uint32_t flags = be32(d + 12);
    const uint32_t bytesPerPacket = be32(d + 16);
    const uint32_t framesPerPacket = be32(d + 20);
    const uint32_t channels = be32(d + 24);
    const uint32_t bits = be32(d + 28);
    if (formatID != kAudioFormatLinearPCM) return kAudioFileStreamError_UnsupportedDataFormat;
    const bool isFloat = flags & kCafPcmIsFloat;
    const bool bitsFit = isFloat ? (bits == 32 || bits == 64)
                                 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!std::isfinite(rate) || rate < 1 || rate > 384000 || framesPerPacket != 1 ||
        channels == 0 || channels > 8 || !bitsFit || bytesPerPacket != channels * bits / 8)
        return kAudioFileStreamError_InvalidFile;
    format = {};
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags =
        (isFloat ? kLinearPCMFormatFlagIsFloat : kLinearPCMFormatFlagIsSignedInteger) |
        kLinearPCMFormatFlagIsPacked |
        ((flags & kCafPcmIsLittleEndian) || bits == 8 ? 0 : kLinearPCMFormatFlagIsBigEndian);
    format.mBytesPerPacket = bytesPerPacket;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = bytesPerPacket;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = bits;
    bitRate = UInt32(rate * bytesPerPacket * 8);
    maxPacket = bytesPerPacket;
    haveFormat = true;
    return noErr;
}

OSStatus OpaqueAudioFileStreamID::packets() {
    descs.clear();
    size_t pos = 0;
    if (container == AudioContainer::WAVE || container == AudioContainer::CAF) {
        const size_t block = format.mBytesPerFrame;
        size_t available = pending.size();
        if (dataLeft >= 0) available = size_t(std::min<SInt64>(dataLeft, SInt64(available)));
        const size_t whole = available / block * block;
        if (dataLeft >= 0) {
            dataLeft -= SInt64(whole);
            // Past the audio: the rest of the file is of no use here.
            if (dataLeft < SInt64(block)) {
                dataLeft = 0;
                if (whole > 0 && packetsProc)
                    packetsProc(client, UInt32(whole), UInt32(whole / block), pending.data(),
                                nullptr);
                offset += SInt64(pending.size());
                pending.clear();
                return noErr;
            }
        }
        if (whole > 0 && packetsProc)
            packetsProc(client, UInt32(whole), UInt32(whole / block), pending.data(), nullptr);
        consume(whole);
        return noErr;
    }
    while (pos < pending.size()) {
        size_t frame = 0;
        if (container == AudioContainer::MP3) {
            const auto h =
                platform::audio::parseMpegFrameHeader(pending.data() + pos, pending.size() - pos);
            if (!h) {
                if (pending.size() - pos < 4) break;
                // Between frames: an ID3v1 tag at the end, or damage. Step
                // over it until the next frame sync.
                if (!descs.empty()) break;  // deliver what came before first
                const size_t gap = syncGap();
                resynced += gap;
                if (resynced > kMaxResync) return fail(kAudioFileStreamError_InvalidFile);
                consume(gap);
                continue;
            }
            frame = h->frameBytes;
        } else {
            frame = platform::audio::amrFrameBytes(pending[pos]);
            if (frame == 0) return fail(kAudioFileStreamError_InvalidFile);
        }
        if (pending.size() - pos < frame) break;
        resynced = 0;
        descs.push_back({SInt64(pos), 0, UInt32(frame)});
        if (frame > maxPacket) maxPacket = UInt32(frame);
        pos += frame;
    }
    if (!descs.empty() && packetsProc)
        packetsProc(client, UInt32(pos), UInt32(descs.size()), pending.data(), descs.data());
    consume(pos);
    // Garbage was skipped ahead of frames that are now complete.
    if (pos > 0 && pending.size() >= 4) return packets();
    return noErr;
}

OSStatus AudioFileStreamOpen(void* clientData, AudioFileStream_PropertyListenerProc propertyProc,
                             AudioFileStream_PacketsProc packetsProc, AudioFileTypeID typeHint,
                             AudioFileStreamID* outStream) {
    if (!outStream) return kAudio_ParamError;
    auto* s = new OpaqueAudioFileStreamID;
    s->client = clientData;
    s->propertyProc = propertyProc;
    s->packetsProc = packetsProc;
    s->hinted = containerOfHint(typeHint);
    *outStream = s;
    return noErr;
}

OSStatus AudioFileStreamParseBytes(AudioFileStreamID stream, UInt32 size, const void* data,
                                   AudioFileStreamParseFlags flags) {
    if (!stream || (size > 0 && !data)) return kAudio_ParamError;
    return stream->parse(static_cast<const uint8_t*>(data), size, flags);
}

namespace {

struct PropertyValue {
    const void* data = nullptr;
    UInt32 size = 0;
};

bool propertyOf(AudioFileStreamID s, AudioFileStreamPropertyID property, PropertyValue& out,
                UInt32& scratch, AudioFileTypeID& type) {
    switch (property) {
        case kAudioFileStreamProperty_ReadyToProducePackets:
            scratch = s->ready ? 1 : 0;
            out = {&scratch, sizeof scratch};
            return true;
        case kAudioFileStreamProperty_FileFormat:
            if (s->container == AudioContainer::Unknown) return false;
            type = fileTypeOf(s->container);
            out = {&type, sizeof type};
            return true;
        case kAudioFileStreamProperty_DataFormat:
            if (!s->haveFormat) return false;
            out = {&s->format, sizeof s->format};
            return true;
        case kAudioFileStreamProperty_DataOffset:
            if (!s->ready) return false;
            out = {&s->dataOffset, sizeof s->dataOffset};
            return true;
        case kAudioFileStreamProperty_BitRate:
            if (!s->bitRate) return false;
            out = {&s->bitRate, sizeof s->bitRate};
            return true;
        case kAudioFileStreamProperty_PacketTableInfo:
            if (!s->havePacketTable) return false;
            out = {&s->packetTable, sizeof s->packetTable};
            return true;
        case kAudioFileStreamProperty_MaximumPacketSize:
            if (!s->ready) return false;
            out = {&s->maxPacket, sizeof s->maxPacket};
            return true;
        default:
            return false;
    }
}

}  // namespace

OSStatus AudioFileStreamGetPropertyInfo(AudioFileStreamID stream,
                                        AudioFileStreamPropertyID property, UInt32* outSize,
                                        Boolean* outWritable) {
    if (!stream) return kAudio_ParamError;
    PropertyValue v;
    UInt32 scratch = 0;
    AudioFileTypeID type = 0;
    if (!propertyOf(stream, property, v, scratch, type))
        return kAudioFileStreamError_UnsupportedProperty;
    if (outSize) *outSize = v.size;
    if (outWritable) *outWritable = 0;
    return noErr;
}

OSStatus AudioFileStreamGetProperty(AudioFileStreamID stream, AudioFileStreamPropertyID property,
                                    UInt32* ioSize, void* outData) {
    if (!stream || !ioSize || !outData) return kAudio_ParamError;
    PropertyValue v;
    UInt32 scratch = 0;
    AudioFileTypeID type = 0;
    if (!propertyOf(stream, property, v, scratch, type))
        return kAudioFileStreamError_UnsupportedProperty;
    if (*ioSize < v.size) return kAudioFileStreamError_BadPropertySize;
    std::memcpy(outData, v.data, v.size);
    *ioSize = v.size;
    return noErr;
}

OSStatus AudioFileStreamClose(AudioFileStreamID stream) {
    delete stream;
    return noErr;
}

namespace platform::audio {
// Packets are always handed over from the start of the pending bytes.
SInt64 streamPositionOfPackets(AudioFileStreamID stream) {
    return stream ? stream->offset : 0;
}
}  // namespace platform::audio
