/*
 * Reads audio through client callbacks by copying the input into memory and indexing its packets.
 * Opening pulls the bytes in, feeds them to the stream parser, whose packet callback fills the
 * index, and then copies the parsed properties into the reader. Property queries answer from that
 * reader. Packet reads copy out of its bytes, first pulling in more input when a request runs past
 * the known packets, so the client's callbacks must stay usable until the handle is closed.
 */
#include "AudioToolbox/AudioFileRead.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "AudioToolbox/AudioFileHandle.h"
#include "AudioToolbox/DecodedAudio.h"

namespace platform::audio {

// `bytes` holds the file from offset 0 without gaps, so a file offset is also an index into it.
// The packet index stores offsets rather than pointers, which is why `bytes` can be resized as
// more input arrives.
struct AudioFileReader {
    std::vector<uint8_t> bytes;
    AudioFileTypeID fileType = 0;
    AudioStreamBasicDescription format;
    SInt64 dataOffset = 0;
    UInt32 bitRate = 0;
    bool havePacketTable = false;
    AudioFilePacketTableInfo packetTable;
    // Compressed packets by their place in `bytes`; PCM packets are frames.
    std::vector<AudioStreamPacketDescription> packets;
    uint64_t pcmPackets = 0;
    UInt32 maxPacket = 0;
    // A file whose bytes are still arriving (a download): the client's
    // callbacks and the parser stay, so packets past the ones known at open
    // are found when a read reaches them and the client has more bytes.
    void* client = nullptr;
    AudioFile_ReadProc readProc = nullptr;
    AudioFile_GetSizeProc getSizeProc = nullptr;
    AudioFileStreamID stream = nullptr;
    std::unique_ptr<struct Collector> collector;

    ~AudioFileReader();
    void catchUp();

    // A non-zero constant packet size stands for PCM; a format with 0 goes through the packet
    // index instead.
    bool pcm() const { return format.mBytesPerPacket > 0; }
    uint64_t packetCount() const { return pcm() ? pcmPackets : packets.size(); }
    uint64_t dataBytes() const {
        if (pcm()) return pcmPackets * format.mBytesPerPacket;
        uint64_t n = 0;
        for (const auto& p : packets) n += p.mDataByteSize;
        return n;
    }
    // The packet table's valid frames take precedence over the packet count. Without a table, 100
    // packets of 1152 frames at 44100 Hz give about 2.61 seconds. A zero mFramesPerPacket counts
    // as 1.
    double duration() const {
        if (format.mSampleRate <= 0) return 0;
        if (havePacketTable) return double(packetTable.mNumberValidFrames) / format.mSampleRate;
        return double(packetCount()) * std::max<UInt32>(format.mFramesPerPacket, 1) /
               format.mSampleRate;
    }
};

// Packets from the stream parser, with their offsets turned from "inside
// this callback's bytes" into "inside the file".
struct Collector {
    AudioFileReader* reader = nullptr;
    AudioFileStreamID stream = nullptr;
};

}  // namespace platform::audio

using platform::audio::AudioFileReader;
using platform::audio::Collector;

namespace {

void onProperty(void*, AudioFileStreamID, AudioFileStreamPropertyID,
                AudioFileStreamPropertyFlags*) {}

// Without descriptions the packets are PCM and a count is enough. Otherwise, adding the position
// of this callback's bytes makes each offset file-wide: with `at` 4096, a packet at 417 is stored
// as 4513. Packets are appended in parser order, which makes the vector index the packet number.
void onPackets(void* self, UInt32 bytes, UInt32 count, const void* data,
               AudioStreamPacketDescription* descs) {
    auto* c = static_cast<Collector*>(self);
    const SInt64 at = platform::audio::streamPositionOfPackets(c->stream);
    (void)data;
    if (!descs) {
        c->reader->pcmPackets += count;
        return;
    }
    for (UInt32 i = 0; i < count; ++i) {
        auto d = descs[i];
        d.mStartOffset += at;
        c->reader->packets.push_back(d);
        c->reader->maxPacket = std::max(c->reader->maxPacket, d.mDataByteSize);
    }
    (void)bytes;
}

// A buffer that is too small gets an error with `*ioSize` untouched; a larger one is accepted. T
// must be trivially copyable because of the memcpy.
template <typename T>
OSStatus answer(const T& value, UInt32* ioSize, void* out) {
    if (*ioSize < sizeof(T)) return kAudioFileBadPropertySizeError;
    std::memcpy(out, &value, sizeof(T));
    *ioSize = sizeof(T);
    return noErr;
}

// Serves both the size query and the value query, so the two agree on which properties exist and
// how large they are. Callers must have checked both pointers.
OSStatus property(const AudioFileReader& r, AudioFilePropertyID id, UInt32* size, void* target) {
    switch (id) {
        case kAudioFilePropertyFileFormat:
            return answer(r.fileType, size, target);
        case kAudioFilePropertyDataFormat:
            return answer(r.format, size, target);
        case kAudioFilePropertyFormatList:
            return answer(AudioFormatListItem{r.format, 0}, size, target);
        case kAudioFilePropertyBitRate:
            return answer(r.bitRate, size, target);
        case kAudioFilePropertyDataOffset:
            return answer(r.dataOffset, size, target);
        case kAudioFilePropertyEstimatedDuration:
            return answer(Float64(r.duration()), size, target);
        case kAudioFilePropertyPacketSizeUpperBound:
            return answer(r.maxPacket, size, target);
        case kAudioFilePropertyAudioDataPacketCount:
            return answer(uint64_t(r.packetCount()), size, target);
        case kAudioFilePropertyAudioDataByteCount:
            return answer(uint64_t(r.dataBytes()), size, target);
        case kAudioFilePropertyPacketTableInfo:
            // PCM has no priming; a compressed file without an encoder tag has
            // none we know of, so every frame counts as valid.
            if (!r.havePacketTable) {
                AudioFilePacketTableInfo all;
                all.mNumberValidFrames =
                    SInt64(r.packetCount()) * std::max<UInt32>(r.format.mFramesPerPacket, 1);
                return answer(all, size, target);
            }
            return answer(r.packetTable, size, target);
        default:
            // Including the magic cookie: MP3, AMR and PCM have none.
            return kAudioFileUnsupportedPropertyError;
    }
}

struct TypeName {
    const char* name;
    AudioFileTypeID type;
};

// Names must be lower case, because the lookup lowers the key before comparing.
constexpr TypeName kMimeTypes[] = {
    {"audio/mpeg", kAudioFileMP3Type},      {"audio/mp3", kAudioFileMP3Type},
    {"audio/mpeg3", kAudioFileMP3Type},     {"audio/x-mpeg", kAudioFileMP3Type},
    {"audio/wav", kAudioFileWAVEType},      {"audio/x-wav", kAudioFileWAVEType},
    {"audio/vnd.wave", kAudioFileWAVEType}, {"audio/wave", kAudioFileWAVEType},
    {"audio/amr", kAudioFileAMRType},       {"audio/x-caf", kAudioFileCAFType},
};
constexpr TypeName kExtensions[] = {
    {"mp3", kAudioFileMP3Type},   {"mpeg", kAudioFileMP3Type}, {"wav", kAudioFileWAVEType},
    {"wave", kAudioFileWAVEType}, {"amr", kAudioFileAMRType},  {"caf", kAudioFileCAFType},
};

// Reads the specifier as `size` raw characters: a trailing NUL counted in `size` becomes part of
// the key and stops the match. An unlisted name gives an empty result with noErr, while an unknown
// property is an error.
std::vector<AudioFileTypeID> typesFor(AudioFilePropertyID property, UInt32 size,
                                      const void* specifier, OSStatus& status) {
    status = noErr;
    std::vector<AudioFileTypeID> out;
    if (!specifier || size == 0 || size > 256) {
        status = kAudio_ParamError;
        return out;
    }
    std::string key(static_cast<const char*>(specifier), size);
    for (auto& ch : key) ch = char(std::tolower(uint8_t(ch)));
    if (property == kAudioFileGlobalInfo_TypesForMIMEType) {
        for (const auto& t : kMimeTypes)
            if (key == t.name) out.push_back(t.type);
    } else if (property == kAudioFileGlobalInfo_TypesForExtension) {
        for (const auto& t : kExtensions)
            if (key == t.name) out.push_back(t.type);
    } else {
        status = kAudioFileUnsupportedPropertyError;
    }
    return out;
}

}  // namespace

// Opens for reading only, so a write or set-size callback is refused. The client must already have
// enough input for the parser to find at least one packet; the rest may arrive later and is picked
// up by catchUp.
OSStatus AudioFileOpenWithCallbacks(void* inClientData, AudioFile_ReadProc readProc,
                                    AudioFile_WriteProc writeProc,
                                    AudioFile_GetSizeProc getSizeProc,
                                    AudioFile_SetSizeProc setSizeProc, AudioFileTypeID typeHint,
                                    AudioFileID* outAudioFile) {
    if (!readProc || !getSizeProc || !outAudioFile) return kAudio_ParamError;
    *outAudioFile = nullptr;
    if (writeProc || setSizeProc) return kAudioFilePermissionsError;
    const SInt64 size = getSizeProc(inClientData);
    if (size <= 0 || uint64_t(size) > platform::audio::DecodeLimits{}.maxInputBytes)
        return kAudioFileInvalidFileError;
    auto reader = std::make_shared<AudioFileReader>();
    reader->client = inClientData;
    reader->readProc = readProc;
    reader->getSizeProc = getSizeProc;
    reader->bytes.resize(size_t(size));
    size_t got = 0;
    // Reads ask for at most 65536 bytes, so 150000 bytes take 65536, 65536 and 18928 if each is
    // filled. An error or empty read just ends the loop, and what came so far is parsed.
    while (got < reader->bytes.size()) {
        UInt32 actual = 0;
        const UInt32 want = UInt32(std::min<size_t>(reader->bytes.size() - got, 1u << 16));
        if (readProc(inClientData, SInt64(got), want, reader->bytes.data() + got, &actual) !=
                noErr ||
            actual == 0)
            break;
        // Clamping to `want` keeps `got` within the vector even if the callback reports more than
        // it was asked for.
        got += std::min<size_t>(actual, want);
    }
    reader->bytes.resize(got);

    // The collector's raw pointer stays valid because the reader lives on the heap, and moving the
    // shared_ptr into the handle does not move the reader itself.
    reader->collector = std::make_unique<Collector>(Collector{reader.get()});
    Collector& collector = *reader->collector;
    AudioFileStreamID stream = nullptr;
    AudioFileStreamOpen(&collector, onProperty, onPackets, typeHint, &stream);
    // onPackets asks this stream for its position, so it must be set before any bytes are parsed.
    collector.stream = stream;
    OSStatus status = AudioFileStreamParseBytes(stream, UInt32(got), reader->bytes.data(), 0);
    UInt32 ready = 0;
    UInt32 n = sizeof ready;
    AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_ReadyToProducePackets, &n, &ready);
    if (status == noErr && !ready) status = kAudioFileInvalidFileError;
    if (status == noErr) {
        n = sizeof reader->fileType;
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_FileFormat, &n,
                                   &reader->fileType);
        n = sizeof reader->format;
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat, &n,
                                   &reader->format);
        n = sizeof reader->dataOffset;
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataOffset, &n,
                                   &reader->dataOffset);
        n = sizeof reader->bitRate;
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_BitRate, &n, &reader->bitRate);
        n = sizeof reader->packetTable;
        reader->havePacketTable =
            AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_PacketTableInfo, &n,
                                       &reader->packetTable) == noErr;
        // onPackets leaves maxPacket alone for PCM, so it comes from the format. The average bit
        // rate is worked out last, as duration() needs the format and packet table: 480000 bytes
        // over 30 seconds give 128000.
        if (reader->pcm()) reader->maxPacket = reader->format.mBytesPerPacket;
        // A variable bit rate MP3 says more by its average than its first frame.
        if (!reader->pcm() && reader->duration() > 0)
            reader->bitRate = UInt32(double(reader->dataBytes()) * 8 / reader->duration());
    }
    // The reader does not own the stream yet, so it is closed by hand here. After the assignment
    // below the destructor closes it, including on the return for zero packets.
    if (status != noErr) {
        AudioFileStreamClose(stream);
        return status;
    }
    reader->stream = stream;
    if (reader->packetCount() == 0) return kAudioFileInvalidFileError;
    auto* id = new OpaqueAudioFileID;
    id->format = reader->format;
    id->reader = std::move(reader);
    *outAudioFile = id;
    return noErr;
}

namespace platform::audio {

// This body runs before the members are destroyed, so the collector given to the parser still
// exists while the stream closes.
AudioFileReader::~AudioFileReader() {
    if (stream) AudioFileStreamClose(stream);
}

// Takes in what the client has gained since the last read. Parsing only the new tail lets the
// parser carry on from its earlier state, and onPackets appends to the same index. The stored
// format, bit rate and packet table keep their values from the open.
void AudioFileReader::catchUp() {
    if (!stream || !getSizeProc || !readProc) return;
    const SInt64 size = getSizeProc(client);
    if (size <= SInt64(bytes.size()) || uint64_t(size) > DecodeLimits{}.maxInputBytes) return;
    const size_t from = bytes.size();
    bytes.resize(size_t(size));
    size_t got = from;
    while (got < bytes.size()) {
        UInt32 actual = 0;
        const UInt32 want = UInt32(std::min<size_t>(bytes.size() - got, 1u << 16));
        if (readProc(client, SInt64(got), want, bytes.data() + got, &actual) != noErr ||
            actual == 0)
            break;
        got += std::min<size_t>(actual, want);
    }
    // Trimming to what arrived lets the next call resume there: with 300000 bytes held, 500000
    // reported and a single read of 65536 delivered, `bytes` ends at 365536.
    bytes.resize(got);
    if (got > from) AudioFileStreamParseBytes(stream, UInt32(got - from), bytes.data() + from, 0);
}

}  // namespace platform::audio

OSStatus AudioFileGetPropertyInfo(AudioFileID file, AudioFilePropertyID id, UInt32* outSize,
                                  UInt32* isWritable) {
    if (!file || !file->reader) return kAudio_ParamError;
    // The largest answer is a format list entry.
    AudioFormatListItem scratch;
    UInt32 size = sizeof scratch;
    const OSStatus status = property(*file->reader, id, &size, &scratch);
    if (status != noErr) return status;
    if (outSize) *outSize = size;
    if (isWritable) *isWritable = 0;
    return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID file, AudioFilePropertyID id, UInt32* ioSize,
                              void* outData) {
    if (!file || !file->reader || !ioSize || !outData) return kAudio_ParamError;
    // Answers from what has been parsed so far without looking for new input, so packet and byte
    // counts can grow after a later read.
    return property(*file->reader, id, ioSize, outData);
}

OSStatus AudioFileReadPacketData(AudioFileID file, bool, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outDescs, SInt64 startPacket,
                                 UInt32* ioNumPackets, void* outBuffer) {
    if (!file || !file->reader || !ioNumBytes || !ioNumPackets || !outBuffer || startPacket < 0)
        return kAudio_ParamError;
    auto& r = *file->reader;
    auto* out = static_cast<uint8_t*>(outBuffer);
    // Input is extended only when the request passes the known end, so `total` has to be taken
    // afterwards. While a file is still growing, end-of-file means nothing at that packet yet, and
    // the same read can succeed later.
    if (uint64_t(startPacket) + *ioNumPackets > r.packetCount()) r.catchUp();
    const uint64_t total = r.packetCount();
    if (uint64_t(startPacket) >= total) {
        *ioNumBytes = 0;
        *ioNumPackets = 0;
        return kAudioFileEndOfFileError;
    }
    uint64_t count = std::min<uint64_t>(*ioNumPackets, total - uint64_t(startPacket));
    if (r.pcm()) {
        const uint64_t per = r.format.mBytesPerPacket;
        // A 1002-byte buffer with 4-byte packets takes 250 of them; the last 2 bytes stay unused.
        count = std::min<uint64_t>(count, *ioNumBytes / per);
        std::memcpy(out, r.bytes.data() + r.dataOffset + startPacket * SInt64(per), count * per);
        *ioNumBytes = UInt32(count * per);
        *ioNumPackets = UInt32(count);
        return noErr;
    }
    if (!outDescs) return kAudio_ParamError;
    UInt32 used = 0, done = 0;
    for (; done < count; ++done) {
        const auto& p = r.packets[size_t(startPacket) + done];
        // `used` never exceeds `*ioNumBytes`, so the subtraction cannot wrap. With 1000 bytes and
        // packets of 417, 418 and 418, two fit and the third stops at 165 left. If even the first
        // is too big, the result is zero packets with noErr.
        if (p.mDataByteSize > *ioNumBytes - used) break;
        std::memcpy(out + used, r.bytes.data() + p.mStartOffset, p.mDataByteSize);
        // Offsets are relative to outBuffer, not the file: 0 and 417 in that case.
        outDescs[done] = {SInt64(used), 0, p.mDataByteSize};
        used += p.mDataByteSize;
    }
    *ioNumBytes = used;
    *ioNumPackets = done;
    return noErr;
}

OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID property, UInt32 specifierSize,
                                    const void* specifier, UInt32* outDataSize) {
    if (!outDataSize) return kAudio_ParamError;
    OSStatus status = noErr;
    const auto types = typesFor(property, specifierSize, specifier, status);
    if (status != noErr) return status;
    *outDataSize = UInt32(types.size() * sizeof(AudioFileTypeID));
    return noErr;
}

OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID property, UInt32 specifierSize,
                                const void* specifier, UInt32* ioDataSize, void* outData) {
    if (!ioDataSize || (!outData && *ioDataSize > 0)) return kAudio_ParamError;
    OSStatus status = noErr;
    const auto types = typesFor(property, specifierSize, specifier, status);
    if (status != noErr) return status;
    // Only whole IDs are copied. A short buffer cuts the list without an error, and `*ioDataSize`
    // tells how much was filled.
    const size_t n = std::min<size_t>(types.size(), *ioDataSize / sizeof(AudioFileTypeID));
    if (n) std::memcpy(outData, types.data(), n * sizeof(AudioFileTypeID));
    *ioDataSize = UInt32(n * sizeof(AudioFileTypeID));
    return noErr;
}
