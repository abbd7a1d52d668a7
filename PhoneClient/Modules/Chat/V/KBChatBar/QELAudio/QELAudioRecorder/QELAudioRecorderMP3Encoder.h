#pragma once
// The MP3 writer of voice messages: LAME, mono, 128 kbit/s, at the
// recorder's sample rate. Every buffer's encoded bytes are appended as they
// come; completion flushes what the encoder still holds, so the end of a
// clip is in the file. No tag frame is written.
#include <cstdint>
#include <cstdio>

#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioEncoder.h"

struct lame_global_struct;

class QELAudioRecorderMP3Encoder final : public QELAudioEncoder {
  public:
    ~QELAudioRecorderMP3Encoder() override;

    bool createFileAtPath(QELAudioRecorder& recorder, const std::string& path) override;
    bool writeFileData(QELAudioRecorder& recorder, const NSData& data, AudioQueueRef queue,
                       const AudioTimeStamp& startTime, UInt32 packets,
                       const AudioStreamPacketDescription* packetDescs) override;
    bool completedRecordWithError(QELAudioRecorder& recorder, const NSError* error) override;

    // The encoder's stated worst case for `samples` samples.
    static size_t outputCapacity(size_t samples) { return samples * 5 / 4 + 7200; }

  private:
    // Appends a chunk under the size limit; false when it could not be written.
    bool appendChunk(QELAudioRecorder& recorder, const unsigned char* bytes, size_t length,
                     bool* limitReached);
    void close();

    FILE* file_ = nullptr;
    lame_global_struct* lame_ = nullptr;
    uint64_t filesize_ = 0;
    double seconds_ = 0;
};
