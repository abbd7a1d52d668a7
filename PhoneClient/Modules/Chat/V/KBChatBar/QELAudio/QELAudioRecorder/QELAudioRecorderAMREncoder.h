#pragma once
// The AMR-NB writer (no screen selects it): "#!AMR\n", then 5.15 kbit/s
// frames of 160 samples at 8,000 Hz. Bytes short of a frame wait for the
// next buffer; at completion they are padded with silence to one last frame.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioEncoder.h"

class QELAudioRecorderAMREncoder final : public QELAudioEncoder {
  public:
    static constexpr size_t kFrameBytes = 320;  // 20 ms of 16-bit samples at 8 kHz

    ~QELAudioRecorderAMREncoder() override;

    bool createFileAtPath(QELAudioRecorder& recorder, const std::string& path) override;
    bool writeFileData(QELAudioRecorder& recorder, const NSData& data, AudioQueueRef queue,
                       const AudioTimeStamp& startTime, UInt32 packets,
                       const AudioStreamPacketDescription* packetDescs) override;
    bool completedRecordWithError(QELAudioRecorder& recorder, const NSError* error) override;

    size_t heldOverBytes() const { return lastBytesLength_; }

  private:
    enum class Frame { Written, LimitReached, Failed };
    Frame encodeFrame(QELAudioRecorder& recorder, const unsigned char* pcm);
    void close();

    FILE* file_ = nullptr;
    void* destate_ = nullptr;
    uint64_t filesize_ = 0;
    double seconds_ = 0;
    size_t lastBytesLength_ = 0;
    std::vector<unsigned char> lastBytes_;
};
