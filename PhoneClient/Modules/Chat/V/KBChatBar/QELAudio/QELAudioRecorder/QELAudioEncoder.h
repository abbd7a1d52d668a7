#pragma once
// What the voice recorder asks of the writer that turns its capture buffers
// into a file. Every call arrives on the recorder's serial file queue, one at
// a time, so a writer needs no locks of its own.
#include <optional>
#include <string>

#include "AudioToolbox/AudioQueue.h"
#include "AudioToolbox/CoreAudioTypes.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

class QELAudioRecorder;

class QELAudioEncoder {
  public:
    virtual ~QELAudioEncoder() = default;

    // Once per recording, before capture; false when the file was not made.
    virtual bool createFileAtPath(QELAudioRecorder& recorder, const std::string& path) = 0;
    // Once per non-empty capture buffer, in capture order. True also when the
    // writer chose to drop the data (a limit); false when writing failed.
    virtual bool writeFileData(QELAudioRecorder& recorder, const NSData& data, AudioQueueRef queue,
                               const AudioTimeStamp& startTime, UInt32 packets,
                               const AudioStreamPacketDescription* packetDescs) = 0;
    // At the end of every recording and on every error path; harmless when no
    // file is open. False when the file could not be finished.
    virtual bool completedRecordWithError(QELAudioRecorder& recorder, const NSError* error) = 0;
    // A capture format of the writer's own instead of the recorder's default.
    virtual std::optional<AudioStreamBasicDescription> customAudioFomatForRecorder(
        QELAudioRecorder& recorder) {
        return std::nullopt;
    }
};
