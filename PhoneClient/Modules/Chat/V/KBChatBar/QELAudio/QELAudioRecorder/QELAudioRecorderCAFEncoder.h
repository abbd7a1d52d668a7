#pragma once
// The CAF writer (no screen selects it): the raw PCM packets in a Core Audio
// Format file, with no length or size limit.
#include <cstdint>

#include "AudioToolbox/AudioFile.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioEncoder.h"

class QELAudioRecorderCAFEncoder final : public QELAudioEncoder {
  public:
    ~QELAudioRecorderCAFEncoder() override;

    bool createFileAtPath(QELAudioRecorder& recorder, const std::string& path) override;
    bool writeFileData(QELAudioRecorder& recorder, const NSData& data, AudioQueueRef queue,
                       const AudioTimeStamp& startTime, UInt32 packets,
                       const AudioStreamPacketDescription* packetDescs) override;
    bool completedRecordWithError(QELAudioRecorder& recorder, const NSError* error) override;

  private:
    AudioFileID recordFile_ = nullptr;
    int64_t recordPacketCount_ = 0;
};
