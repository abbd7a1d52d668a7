/*
 * Encodes PCM buffers through one LAME encoder that lives as long as the open file.
 * createFileAtPath configures the encoder before opening the file, writeFileData encodes a buffer,
 * and completion drains the encoder and closes both. All encoded bytes go through appendChunk,
 * which asks the recorder about the size limit and keeps filesize_ in step with the file.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderMP3Encoder.h"

#include <lame/lame.h>

#include <cstring>
#include <vector>

#include "Foundation/NSLog.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"

QELAudioRecorderMP3Encoder::~QELAudioRecorderMP3Encoder() {
    close();
}

void QELAudioRecorderMP3Encoder::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (lame_) {
        lame_close(lame_);
        lame_ = nullptr;
    }
}

bool QELAudioRecorderMP3Encoder::createFileAtPath(QELAudioRecorder& recorder,
                                                  const std::string& path) {
    close();
    lame_ = lame_init();
    if (!lame_) return false;
    lame_set_num_channels(lame_, 1);
    lame_set_in_samplerate(lame_, int(recorder.sampleRate()));
    // Equal input and output rates keep LAME from resampling.
    lame_set_out_samplerate(lame_, int(recorder.sampleRate()));
    lame_set_brate(lame_, 128);
    // With a single input channel LAME encodes mono whatever stereo mode is set here.
    lame_set_mode(lame_, MPEG_mode(1));
    lame_set_quality(lame_, 2);
    lame_init_params(lame_);
    file_ = std::fopen(path.c_str(), "wb+");
    if (!file_) {
        NSLog("建立文件失败:%s", __func__);
        return false;
    }
    filesize_ = 0;
    seconds_ = 0;
    NSLog("create mp3 file success :%s", path.c_str());
    return true;
}

bool QELAudioRecorderMP3Encoder::appendChunk(QELAudioRecorder& recorder, const unsigned char* bytes,
                                             size_t length, bool* limitReached) {
    // A refused chunk is dropped whole and still returns true: the recorder has already requested
    // the stop, and false is kept for a failed write.
    if (!recorder.admitChunk(filesize_, length)) {
        if (limitReached) *limitReached = true;
        return true;
    }
    if (std::fwrite(bytes, 1, length, file_) != length) return false;
    // On disk at once: a file read while the recording runs is whole so far.
    std::fflush(file_);
    filesize_ += length;
    return true;
}

bool QELAudioRecorderMP3Encoder::writeFileData(QELAudioRecorder& recorder, const NSData& data,
                                               AudioQueueRef, const AudioTimeStamp&, UInt32,
                                               const AudioStreamPacketDescription*) {
    if (!file_ || !lame_) return false;
    if (!recorder.admitBuffer(seconds_)) return true;
    const size_t length = data.length();
    if (length < 2) return true;
    // The division drops an odd last byte. Half a second at 44,100 Hz is 22,050 samples, for which
    // outputCapacity gives 27,562 + 7,200 = 34,762 bytes.
    const size_t samples = length / 2;
    std::vector<short> pcm(samples);
    std::memcpy(pcm.data(), data.bytes(), samples * 2);
    // Sized for the encoder's worst case, so no buffer is ever refused for
    // want of room.
    std::vector<unsigned char> out(outputCapacity(samples));
    const int encoded = lame_encode_buffer(lame_, pcm.data(), pcm.data(), int(samples), out.data(),
                                           int(out.size()));
    // Zero is normal: LAME keeps samples back until it can put out a frame.
    if (encoded <= 0) return true;
    return appendChunk(recorder, out.data(), size_t(encoded), nullptr);
}

bool QELAudioRecorderMP3Encoder::completedRecordWithError(QELAudioRecorder& recorder,
                                                          const NSError*) {
    if (file_ && lame_) {
        // The encoder holds the last frame's samples until flushed.
        unsigned char tail[7200];
        const int flushed = lame_encode_flush(lame_, tail, int(sizeof tail));
        if (flushed > 0) (void)appendChunk(recorder, tail, size_t(flushed), nullptr);
    }
    // Must follow the flush, which needs both the encoder and the open file.
    close();
    return true;
}
