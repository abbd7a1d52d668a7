/*
 * Turns 16-bit PCM buffers into AMR frames and appends them to a file, one 320-byte frame at a
 * time. createFileAtPath has to succeed first; writeFileData then joins the bytes left from the
 * previous buffer to the new ones and passes each whole frame to encodeFrame.
 * completedRecordWithError writes the remainder and closes. The running length and size are kept
 * here, but the recorder decides on both limits.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderAMREncoder.h"

#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstring>

#include "Foundation/NSLog.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"

namespace {
constexpr char kMagic[] = "#!AMR\n";
// Leaves out the string's terminating zero, which must not reach the file.
constexpr size_t kMagicLength = 6;
constexpr size_t kMaxFrame = 32;  // the largest AMR-NB frame with its header
}  // namespace

QELAudioRecorderAMREncoder::~QELAudioRecorderAMREncoder() {
    close();
}

// Can run repeatedly, because each handle is cleared once it is released; creation, completion and
// the destructor all come through here.
void QELAudioRecorderAMREncoder::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (destate_) {
        Encoder_Interface_exit(destate_);
        destate_ = nullptr;
    }
    lastBytes_.clear();
    lastBytes_.shrink_to_fit();
    lastBytesLength_ = 0;
}

bool QELAudioRecorderAMREncoder::createFileAtPath(QELAudioRecorder&, const std::string& path) {
    close();
    destate_ = Encoder_Interface_init(0);
    if (!destate_) return false;
    file_ = std::fopen(path.c_str(), "wb+");
    if (!file_) {
        NSLog("创建amr录音文件失败");
        return false;
    }
    filesize_ = 0;
    seconds_ = 0;
    lastBytes_.assign(kFrameBytes, 0);
    lastBytesLength_ = 0;
    if (std::fwrite(kMagic, 1, kMagicLength, file_) != kMagicLength) return false;
    std::fflush(file_);
    filesize_ = kMagicLength;
    return true;
}

// At MR515 a 320-byte frame comes out as 14 bytes, so the first one takes filesize_ from 6 to 20.
// A frame without usable output is skipped but still counts as Written, so the recording goes on.
QELAudioRecorderAMREncoder::Frame QELAudioRecorderAMREncoder::encodeFrame(
    QELAudioRecorder& recorder, const unsigned char* pcm) {
    short speech[kFrameBytes / 2];
    std::memcpy(speech, pcm, kFrameBytes);
    unsigned char out[kFrameBytes] = {};
    const int encoded = Encoder_Interface_Encode(destate_, MR515, speech, out, 0);
    if (encoded <= 0 || size_t(encoded) > kMaxFrame) return Frame::Written;
    if (!recorder.admitChunk(filesize_, size_t(encoded))) return Frame::LimitReached;
    if (std::fwrite(out, 1, size_t(encoded), file_) != size_t(encoded)) return Frame::Failed;
    std::fflush(file_);
    filesize_ += size_t(encoded);
    return Frame::Written;
}

bool QELAudioRecorderAMREncoder::writeFileData(QELAudioRecorder& recorder, const NSData& data,
                                               AudioQueueRef, const AudioTimeStamp&, UInt32,
                                               const AudioStreamPacketDescription*) {
    if (!file_ || !destate_) return false;
    if (!recorder.admitBuffer(seconds_)) return true;
    size_t length = data.length();
    if (length == 0) return true;
    length &= ~size_t(1);  // whole samples only
    std::vector<unsigned char> work(lastBytesLength_ + length);
    std::memcpy(work.data(), lastBytes_.data(), lastBytesLength_);
    std::memcpy(work.data() + lastBytesLength_, data.bytes(), length);
    // Cleared before the loop, so that an exact fit or an early return leaves no old bytes for
    // completion to encode again.
    lastBytesLength_ = 0;
    // With nothing held over, 1,000 bytes give three frames and leave 40; the next 1,000 make
    // 1,040, which is three more frames and 80 left.
    for (size_t offset = 0; offset < work.size(); offset += kFrameBytes) {
        const size_t left = work.size() - offset;
        if (left < kFrameBytes) {
            std::memcpy(lastBytes_.data(), work.data() + offset, left);
            lastBytesLength_ = left;
            break;
        }
        switch (encodeFrame(recorder, work.data() + offset)) {
            case Frame::Written:
                break;
            case Frame::LimitReached:
                return true;  // the rest of the buffer goes too
            case Frame::Failed:
                return false;
        }
    }
    return true;
}

bool QELAudioRecorderAMREncoder::completedRecordWithError(QELAudioRecorder& recorder,
                                                          const NSError*) {
    if (file_ && destate_ && lastBytesLength_ > 0) {
        // The tail short of a frame, padded with silence, is still speech.
        unsigned char frame[kFrameBytes] = {};
        std::memcpy(frame, lastBytes_.data(), lastBytesLength_);
        (void)encodeFrame(recorder, frame);
    }
    close();
    return true;
}
