/*
 * Turns a voice clip into 16-bit PCM, appended to lpcm_ one buffer per decodeOnce call. AMR goes
 * through the opencore decoder, which is ready once the factory returns; other formats go through
 * an AudioConverter that pulls packets by inputCallback and need setup() before decoding or
 * seeking. While a file is still downloading, decodeOnce may answer kWaiting instead of running
 * the converter dry. Decoding and seeking with the converter share the read and write positions,
 * so both hold the context's mutex.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"

#include <opencore-amrnb/interf_dec.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Interleaved samples with one frame to a packet, so frame and packet sizes are equal: 4 bytes in
// stereo, 2 in mono.
AudioStreamBasicDescription qelPcmFormat(double rate, UInt32 channels) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;  // 12
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 16;
    d.mBytesPerFrame = d.mBytesPerPacket = 2 * channels;
    return d;
}

}  // namespace

QELAudioDecoder::QELAudioDecoder(Ref<QELAudioPlaybackItem> playbackItem, uint64_t bufferSize)
    : playbackItem_(std::move(playbackItem)),
      lpcm_(alloc<QELAudioLPCM>()),
      bufferSize_(bufferSize) {
    outputFormat_ = isAMR() ? defaultAMROutputFormat() : defaultOutputFormat();
}

// tearDown drops only the converter path's buffers; the converter, the file handle and the AMR
// state live as long as the decoder and are released here.
QELAudioDecoder::~QELAudioDecoder() {
    tearDown();
    if (audioConverter_) AudioConverterDispose(audioConverter_);
    if (file_) std::fclose(file_);
    if (destate_) Decoder_Interface_exit(destate_);
}

// Returns nullptr without an item or when no decoder can be made for its format.
Ref<QELAudioDecoder> QELAudioDecoder::decoderWithPlaybackItem(
    Ref<QELAudioPlaybackItem> playbackItem, uint64_t bufferSize) {
    if (!playbackItem) return nullptr;
    auto decoder = alloc<QELAudioDecoder>(std::move(playbackItem), bufferSize);
    if (!decoder->setupAudioConverter()) return nullptr;
    return decoder;
}

const AudioStreamBasicDescription& QELAudioDecoder::defaultOutputFormat() {
    static const AudioStreamBasicDescription format = qelPcmFormat(44100, 2);
    return format;
}

const AudioStreamBasicDescription& QELAudioDecoder::defaultAMROutputFormat() {
    // AMR narrowband decodes to 8 kHz mono.
    static const AudioStreamBasicDescription format = qelPcmFormat(8000, 1);
    return format;
}

bool QELAudioDecoder::isAMR() const {
    return playbackItem_ && playbackItem_->fileTypeID() == kAudioFileAMRType;
}

bool QELAudioDecoder::setupAudioConverter() {
    if (isAMR()) {
        // Marks the AMR path as initialised, which is why setup() and tearDown() have nothing to
        // do for it.
        decodingContextInitialized_ = setupAMRDecoder();
        return decodingContextInitialized_;
    }
    const AudioStreamBasicDescription input = playbackItem_->fileFormat();
    if (AudioConverterNew(&input, &outputFormat_, &audioConverter_) != noErr) {
        audioConverter_ = nullptr;
        return false;
    }
    return true;
}

// The cookie carries codec settings that some compressed formats need for decoding. Many files
// have none, so its absence is not a failure.
void QELAudioDecoder::fillMagicCookieForFileID(AudioFileID file) {
    UInt32 size = 0;
    if (AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &size, nullptr) !=
            noErr ||
        size == 0)
        return;
    std::vector<uint8_t> cookie(size);
    if (AudioFileGetProperty(file, kAudioFilePropertyMagicCookieData, &size, cookie.data()) ==
        noErr)
        AudioConverterSetProperty(audioConverter_, kAudioConverterDecompressionMagicCookie, size,
                                  cookie.data());
}

bool QELAudioDecoder::setup() {
    if (decodingContextInitialized_ || isAMR()) return true;
    AudioFileID fileID = playbackItem_->fileID();
    if (!fileID || !audioConverter_) return false;
    auto& ctx = decodingContext_;
    ctx.inputFormat = playbackItem_->fileFormat();
    ctx.outputFormat = outputFormat_;
    fillMagicCookieForFileID(fileID);
    // Both formats are read back after the cookie is set, because the converter may have filled in
    // or changed fields; the sizes and ratios below rest on its view.
    UInt32 size = sizeof ctx.inputFormat;
    if (AudioConverterGetProperty(audioConverter_, kAudioConverterCurrentInputStreamDescription,
                                  &size, &ctx.inputFormat) != noErr)
        return false;
    size = sizeof ctx.outputFormat;
    if (AudioConverterGetProperty(audioConverter_, kAudioConverterCurrentOutputStreamDescription,
                                  &size, &ctx.outputFormat) != noErr)
        return false;

    AudioStreamBasicDescription dataFormat;
    size = sizeof dataFormat;
    if (AudioFileGetProperty(fileID, kAudioFilePropertyDataFormat, &size, &dataFormat) != noErr)
        dataFormat.mSampleRate = 0;
    // srcRatio leads from the file's rate to the converter's input rate, ratio from there to the
    // output. A 22050 Hz file read at 22050 and played at 44100 gives 1 × 2, so 10000 valid frames
    // become 20000 output frames. An unknown rate counts as a ratio of 1.
    double srcRatio = 1;
    if (ctx.inputFormat.mSampleRate != dataFormat.mSampleRate && ctx.inputFormat.mSampleRate != 0 &&
        dataFormat.mSampleRate != 0)
        srcRatio = ctx.inputFormat.mSampleRate / dataFormat.mSampleRate;
    double ratio = 1;
    if (ctx.outputFormat.mSampleRate != 0 && ctx.inputFormat.mSampleRate != 0)
        ratio = ctx.outputFormat.mSampleRate / ctx.inputFormat.mSampleRate;

    // Zero means that the length is unknown and decodeOnce trims nothing.
    ctx.decodeValidFrames = 0;
    validFramesRatio_ = srcRatio * ratio;
    // A file opened while it still downloads may count only the frames of
    // the bytes that had arrived; the count is read again as it grows.
    validFramesProvisional_ = !playbackItem_->fileProvider()->isFinished();
    // Zero bits per channel marks a compressed format, where the encoder may have added priming
    // frames at the start and padding at the end.
    if (ctx.inputFormat.mBitsPerChannel == 0) {
        AudioFilePacketTableInfo info;
        size = sizeof info;
        if (AudioFileGetProperty(fileID, kAudioFilePropertyPacketTableInfo, &size, &info) ==
            noErr) {
            ctx.decodeValidFrames =
                int64_t(srcRatio * ratio * double(info.mNumberValidFrames) + 0.5);
            AudioConverterPrimeInfo prime;
            // The converter drops the priming itself. Trailing frames are left at 0 since
            // decodeOnce cuts the end by decodeValidFrames.
            prime.leadingFrames = UInt32(double(info.mPrimingFrames) * srcRatio + 0.5);
            prime.trailingFrames = 0;
            if (AudioConverterSetProperty(audioConverter_, kAudioConverterPrimeInfo, sizeof prime,
                                          &prime) != noErr)
                return false;
        }
    }

    FileState& in = ctx.inputFile;
    in = FileState{};
    in.afid = fileID;
    in.bufferSize = uint32_t(bufferSize_);
    in.buffer.assign(bufferSize_, 0);
    in.format = ctx.inputFormat;
    if (ctx.inputFormat.mBytesPerPacket != 0) {
        in.srcSizePerPacket = ctx.inputFormat.mBytesPerPacket;
    } else {
        // Packets of varying size are planned for by their upper bound, so a full read fits the
        // buffer: 8192 bytes with a bound of 1536 give 5 packets per read.
        UInt32 bound = 0;
        size = sizeof bound;
        if (AudioFileGetProperty(fileID, kAudioFilePropertyPacketSizeUpperBound, &size, &bound) !=
            noErr) {
            in = FileState{};
            return false;
        }
        in.srcSizePerPacket = bound;
    }
    in.numPacketsPerRead = in.srcSizePerPacket ? uint32_t(bufferSize_ / in.srcSizePerPacket) : 0;
    if (ctx.inputFormat.mBytesPerPacket == 0) in.pktDescs.resize(in.numPacketsPerRead);

    FileState& out = ctx.outputFile;
    out = FileState{};
    out.bufferSize = uint32_t(bufferSize_);
    out.buffer.assign(bufferSize_, 0);
    out.format = ctx.outputFormat;
    const uint32_t outPacket = ctx.outputFormat.mBytesPerPacket;
    // The output is linear PCM here, whose packets have a fixed size.
    if (outPacket == 0) {
        in = FileState{};
        out = FileState{};
        return false;
    }
    // The most packets one call can produce: 8192 bytes of 4-byte stereo frames hold 2048.
    out.numOutputPackets = uint32_t(bufferSize_ / outPacket);
    out.pos = 0;
    decodingContextInitialized_ = true;
    return true;
}

// The converter is kept, so setup() can build the context again.
void QELAudioDecoder::tearDown() {
    if (!decodingContextInitialized_ || isAMR()) return;
    decodingContext_.inputFile = FileState{};
    decodingContext_.outputFile = FileState{};
    decodingContextInitialized_ = false;
}

// Called by the converter whenever it needs input. The data is handed over by pointer, so it lives
// in the FileState, which outlasts the call. Zero packets with noErr tell the converter that the
// input has ended.
OSStatus QELAudioDecoder::inputCallback(AudioConverterRef, UInt32* ioPackets,
                                        AudioBufferList* ioData,
                                        AudioStreamPacketDescription** outDescriptions,
                                        void* user) {
    auto* in = static_cast<FileState*>(user);
    UInt32 packets = std::min<UInt32>(*ioPackets, in->numPacketsPerRead);
    // Goes in as the room available and comes back as the bytes actually read.
    UInt32 bytes = packets * in->srcSizePerPacket;
    const bool pcm = in->format.mFormatID == kAudioFormatLinearPCM;
    OSStatus status =
        AudioFileReadPacketData(in->afid, false, &bytes, pcm ? nullptr : in->pktDescs.data(),
                                in->pos, &packets, in->buffer.data());
    // The end of the packets is the end of the input, not a failure.
    if (status == kAudioFileEndOfFileError) {
        status = noErr;
        packets = 0;
        bytes = 0;
    }
    in->pos += packets;
    *ioPackets = packets;
    ioData->mNumberBuffers = 1;
    ioData->mBuffers[0].mData = in->buffer.data();
    ioData->mBuffers[0].mDataByteSize = bytes;
    ioData->mBuffers[0].mNumberChannels = in->format.mChannelsPerFrame;
    if (outDescriptions) *outDescriptions = pcm ? nullptr : in->pktDescs.data();
    return status;
}

// Writes at most one buffer. kWaiting is returned before anything is read or moved, so the call
// can simply be repeated later. kEndOfFile means there was nothing left to write.
uint32_t QELAudioDecoder::decodeOnce() {
    if (!decodingContextInitialized_) return kFailed;
    if (isAMR()) {
        const auto bytes = parseAMRDataWithData(kAmrReadBytes);
        if (bytes.empty()) return kEndOfFile;
        lpcm_->writeBytes(bytes.data(), bytes.size());
        return kSucceeded;
    }
    auto& ctx = decodingContext_;
    std::lock_guard lock(ctx.mutex);
    const auto& provider = playbackItem_->fileProvider();
    if (provider->isFailed()) {
        lpcm_->setEnd(true);
        return kFailed;
    }
    FileState& in = ctx.inputFile;
    FileState& out = ctx.outputFile;
    if (!provider->isFinished()) {
        // Signed arithmetic: the data offset may lie beyond what arrived.
        const int64_t received =
            int64_t(provider->receivedLength()) - int64_t(playbackItem_->dataOffset());
        // The byte where the next read would end, counting each packet at its largest: at packet
        // 10, with 5 per read and 1536 bytes each, 15 × 1536 = 23040.
        const int64_t needed =
            (in.pos + int64_t(in.numPacketsPerRead)) * int64_t(in.srcSizePerPacket);
        const double bytesPerRead = double(in.srcSizePerPacket) * in.numPacketsPerRead;
        const double msPerPacket =
            ctx.inputFormat.mSampleRate > 0
                ? 1000.0 / ctx.inputFormat.mSampleRate * ctx.inputFormat.mFramesPerPacket
                : 0;
        const double msPerRead =
            in.srcSizePerPacket ? msPerPacket / in.srcSizePerPacket * bytesPerRead : 0;
        const double speed = double(provider->downloadSpeed());
        // Bytes to fetch before another whole read is in hand. With 7680 per read and 3000 to
        // spare, 4680 remain; at 20000 bytes a second that takes 234 ms. Five packets of 1024
        // frames at 44100 Hz play for only about 116 ms, so the decoder waits.
        const double left = bytesPerRead - double(received - needed);
        // With no speed measured yet, a download is taken to be too slow.
        const double msToDownload = speed > 0 ? 1000.0 * left / speed : HUGE_VAL;
        const int64_t missing = int64_t(provider->expectedLength()) - received;
        if (received < needed || (missing > 0 && msToDownload > msPerRead)) return kWaiting;
    }
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = ctx.inputFormat.mChannelsPerFrame;
    list.mBuffers[0].mDataByteSize = out.bufferSize;
    list.mBuffers[0].mData = out.buffer.data();
    UInt32 packets = out.numOutputPackets;
    const OSStatus status =
        AudioConverterFillComplexBuffer(audioConverter_, &inputCallback, &in, &packets, &list,
                                        out.pktDescs.empty() ? nullptr : out.pktDescs.data());
    if (status != noErr) return kFailed;
    if (packets == 0) {
        lpcm_->setEnd(true);
        return kEndOfFile;
    }
    if (validFramesProvisional_ && ctx.decodeValidFrames != 0) {
        // The flag is taken before the count is read. If the download ends in between, the flag
        // stays set and the next call reads the final count.
        validFramesProvisional_ = !provider->isFinished();
        AudioFilePacketTableInfo info;
        UInt32 size = sizeof info;
        if (AudioFileGetProperty(in.afid, kAudioFilePropertyPacketTableInfo, &size, &info) == noErr)
            ctx.decodeValidFrames =
                int64_t(validFramesRatio_ * double(info.mNumberValidFrames) + 0.5);
    }
    UInt32 byteSize = list.mBuffers[0].mDataByteSize;
    // Cuts the encoder's padding. With 20000 valid frames, 18432 written and 2048 new, the excess
    // is 480: 1920 bytes go and 1568 frames are written. The next buffer is then all excess and
    // ends the clip.
    if (ctx.decodeValidFrames != 0 && out.pos + int64_t(packets) > ctx.decodeValidFrames) {
        const int64_t excess = out.pos + int64_t(packets) - ctx.decodeValidFrames;
        const UInt32 cut = UInt32(std::min<int64_t>(packets, excess));
        byteSize -= cut * ctx.outputFormat.mBytesPerFrame;
        packets -= cut;
        if (packets == 0) {
            lpcm_->setEnd(true);
            return kEndOfFile;
        }
    }
    lpcm_->writeBytes(list.mBuffers[0].mData, byteSize);
    // Counts the frames kept after the cut, one to a packet, which the trimming above compares
    // with decodeValidFrames.
    out.pos += packets;
    return kSucceeded;
}

// Moves to the start of the packet holding the given time. With 1024 frames per packet and 44100
// Hz on both sides, 1000 ms falls in packet 43 and the output position becomes 44032, just before
// the time asked for. Does nothing before setup(), and leaves PCM already in lpcm_ alone.
void QELAudioDecoder::seekToTime(uint64_t milliseconds) {
    if (!decodingContextInitialized_) return;
    if (isAMR()) return;  // an AMR file keeps its read position
    auto& ctx = decodingContext_;
    std::lock_guard lock(ctx.mutex);
    // At least 1, because formats with a varying packet length report 0 frames and would divide by
    // zero.
    const double fpp = std::max<UInt32>(ctx.inputFormat.mFramesPerPacket, 1);
    const int64_t packet =
        std::lrint(std::floor(double(milliseconds) * ctx.inputFormat.mSampleRate / 1000.0 / fpp));
    ctx.inputFile.pos = packet;
    const UInt32 outFpp = ctx.outputFormat.mFramesPerPacket;
    ctx.outputFile.pos =
        outFpp ? packet * int64_t(ctx.inputFormat.mFramesPerPacket) / int64_t(outFpp) : 0;
    // What the converter held belongs to the old place; priming was at the
    // start of the stream only.
    AudioConverterReset(audioConverter_);
    AudioConverterPrimeInfo none;
    AudioConverterSetProperty(audioConverter_, kAudioConverterPrimeInfo, sizeof none, &none);
}
