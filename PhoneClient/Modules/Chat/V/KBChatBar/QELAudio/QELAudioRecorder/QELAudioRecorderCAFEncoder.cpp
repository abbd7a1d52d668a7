/*
 * Passes each PCM buffer unencoded to an audio file opened in the recorder's own format.
 * recordPacketCount_ carries the write position from one buffer to the next, so buffers must
 * arrive in recording order. Creating a file resets that position, and writing fails while no file
 * is open.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderCAFEncoder.h"

#include "Foundation/NSLog.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"

QELAudioRecorderCAFEncoder::~QELAudioRecorderCAFEncoder() {
    if (recordFile_) AudioFileClose(recordFile_);
}

bool QELAudioRecorderCAFEncoder::createFileAtPath(QELAudioRecorder& recorder,
                                                  const std::string& path) {
    if (recordFile_) {
        AudioFileClose(recordFile_);
        recordFile_ = nullptr;
    }
    recordPacketCount_ = 0;
    const AudioStreamBasicDescription format = recorder.recordFormat();
    return AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                  kAudioFileFlags_EraseFile, &recordFile_) == noErr;
}

bool QELAudioRecorderCAFEncoder::writeFileData(QELAudioRecorder&, const NSData& data, AudioQueueRef,
                                               const AudioTimeStamp&, UInt32 packets,
                                               const AudioStreamPacketDescription* packetDescs) {
    if (!recordFile_) return false;
    UInt32 count = packets;
    // The call takes count as the packets offered and hands back the packets written, so the
    // position advances by what reached the file: after 22,050 packets from 0, the next buffer
    // starts at packet 22,050.
    if (AudioFileWritePackets(recordFile_, false, UInt32(data.length()), packetDescs,
                              recordPacketCount_, &count, data.bytes()) != noErr)
        return false;
    recordPacketCount_ += count;
    return true;
}

bool QELAudioRecorderCAFEncoder::completedRecordWithError(QELAudioRecorder&, const NSError*) {
    if (!recordFile_) return true;
    const OSStatus status = AudioFileClose(recordFile_);
    // Cleared even when the close failed, so the destructor never closes the same handle twice.
    recordFile_ = nullptr;
    if (status != noErr) {
        NSLog("caf file close failed: %d", int(status));
        return false;
    }
    NSLog("caf file closed");
    return true;
}
