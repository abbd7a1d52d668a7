#pragma once
// The streaming engine's decoder: turns a playback item's packets into
// linear PCM, one read of `bufferSize` bytes per step, into its PCM queue.
// AMR-NB files (by their audio file's type) are decoded with opencore-amr
// straight from the provider's file on disk. While the file still
// downloads, a step reports "waiting for data" rather than read ahead of
// the bytes that have arrived.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFileRead.h"
#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioLPCM.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"

class QELAudioDecoder : public NSObject {
    PF_CLASS(QELAudioDecoder, NSObject)

  public:
    enum DecodeResult : uint32_t { kSucceeded = 0, kFailed = 1, kEndOfFile = 2, kWaiting = 3 };
    static constexpr int kAmrFrameBufferSize = 32;
    static constexpr uint64_t kAmrReadBytes = 16384;

    QELAudioDecoder(Ref<QELAudioPlaybackItem> playbackItem, uint64_t bufferSize);
    ~QELAudioDecoder() override;
    // nullptr when the converter (or the AMR decoder) cannot be made.
    static Ref<QELAudioDecoder> decoderWithPlaybackItem(Ref<QELAudioPlaybackItem> playbackItem,
                                                        uint64_t bufferSize);

    bool setup();
    void tearDown();
    uint32_t decodeOnce();
    void seekToTime(uint64_t milliseconds);

    static const AudioStreamBasicDescription& defaultOutputFormat();
    static const AudioStreamBasicDescription& defaultAMROutputFormat();

    const AudioStreamBasicDescription& outputFormat() const { return outputFormat_; }
    const Ref<QELAudioPlaybackItem>& playbackItem() const { return playbackItem_; }
    const Ref<QELAudioLPCM>& lpcm() const { return lpcm_; }
    bool isAMR() const;

    // The AMR part.
    bool setupAMRDecoder();
    std::vector<uint8_t> parseAMRDataWithData(uint64_t count);
    static double durationOfAmrFilePath(const std::string& path);

  private:
    struct FileState {
        AudioFileID afid = nullptr;
        int64_t pos = 0;
        std::vector<uint8_t> buffer;
        uint32_t bufferSize = 0;
        AudioStreamBasicDescription format;
        std::vector<AudioStreamPacketDescription> pktDescs;
        uint32_t srcSizePerPacket = 0;
        uint32_t numPacketsPerRead = 0;
        uint32_t numOutputPackets = 0;
    };
    struct DecodingContext {
        AudioStreamBasicDescription inputFormat;
        AudioStreamBasicDescription outputFormat;
        FileState inputFile;
        FileState outputFile;
        int64_t decodeValidFrames = 0;
        std::mutex mutex;
    };

    bool setupAudioConverter();
    void fillMagicCookieForFileID(AudioFileID file);
    static OSStatus inputCallback(AudioConverterRef converter, UInt32* ioPackets,
                                  AudioBufferList* ioData,
                                  AudioStreamPacketDescription** outDescriptions, void* user);

    std::FILE* file_ = nullptr;
    void* destate_ = nullptr;
    uint8_t stdFrameHeader_ = 0;
    int32_t stdFrameSize_ = 0;
    Ref<QELAudioPlaybackItem> playbackItem_;
    Ref<QELAudioLPCM> lpcm_;
    AudioStreamBasicDescription outputFormat_;
    AudioConverterRef audioConverter_ = nullptr;
    uint64_t bufferSize_;
    DecodingContext decodingContext_;
    bool decodingContextInitialized_ = false;
    double validFramesRatio_ = 1;
    bool validFramesProvisional_ = false;
};

// The AMR helpers the decoder uses.
int QELAMRReadFirstFrame(std::FILE* file, int32_t* frameSize, uint8_t* header);
int32_t QELAMRCalculateFrameSize(uint8_t header);
int32_t myround(double x);
int64_t filesize(std::FILE* file);
