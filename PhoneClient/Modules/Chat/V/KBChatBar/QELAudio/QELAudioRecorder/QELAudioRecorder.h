#pragma once
// The voice recorder: captures 16-bit mono PCM through an input audio queue
// with three rotating buffers, hands every filled buffer to its file writer
// on a serial file queue, measures the recording and reports how it ended.
//
// Threads: start, stop, the error path and every notification run on the
// main thread; the queue's capture thread only copies each buffer and queues
// its write; the file queue "com.KB.KBAudioRecorder.FileOperationQueue"
// creates, writes and completes the file. Stop waits for the queued writes.
//
// A recording that fails (codes 1, 3, 4 below) leaves no file behind: the
// recorder completes its writer and deletes the file before it reports.
// Releasing a recorder that still records ends the capture and deletes the
// unfinished file without telling anyone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AudioToolbox/AudioQueue.h"
#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"

class QELAudioEncoder;
class QELAudioRecorder;

// Both methods optional; called on the main thread, before the closures.
class QELAudioRecorderDelegate {
  public:
    virtual ~QELAudioRecorderDelegate() = default;
    virtual void didRecordFinishWithRecorder(QELAudioRecorder& recorder) {}
    virtual void didRecordError(QELAudioRecorder& recorder, const NSError& error) {}
};

class QELAudioRecorder : public NSObject {
    PF_CLASS(QELAudioRecorder, NSObject)

  public:
    static constexpr const char* kErrorDomain = "com.KBAudioRecorderErrorDomain";
    static constexpr const char* kFileQueueLabel = "com.KB.KBAudioRecorder.FileOperationQueue";
    static constexpr const char* kFolderName = "com.KB.KBAudioRecorder";
    static constexpr int kBufferCount = 3;

    // Writer types of setEncoderType().
    enum EncoderType : uint64_t { kCAF = 0, kAMR = 1, kMP3 = 2 };

    QELAudioRecorder();
    // `filePath` empty keeps the recordings folder.
    explicit QELAudioRecorder(const std::string& filePath);
    ~QELAudioRecorder() override;

    // The recordings folder: "com.KB.KBAudioRecorder" in Documents.
    static std::string recordingsFolder();

    // 0 CAF (44,100 Hz), 1 AMR (8,000 Hz), 2 MP3 (44,100 Hz); any other value
    // clears the writer. Every call makes a new writer.
    void setEncoderType(uint64_t type);
    uint64_t encoderType() const { return encoderType_; }
    // "caf", "wav" (AMR content), "mp3", or nullopt without a writer.
    std::optional<std::string> fileExtension() const;

    void startRecording();
    void startRecordingWithFileName(const std::string& name);
    // Does nothing when not recording.
    void stopRecording();
    bool isRecording() const { return recording_.load(); }

    // 32 lower-case hex digits (MD5 of `length` random capital letters), "__"
    // and the local date and time as "yyyy-MM-ddHH:mm:ss".
    static std::string randomFilename(unsigned length);

    // The common error path: capture ended, writer completed, file removed,
    // delegate and closure told. Main thread.
    void handleErrorWithCode(uint64_t code, const std::string& description);

    // Settings (not changed during a recording).
    uint64_t maxFileSize() const { return maxFileSize_; }
    void setMaxFileSize(uint64_t bytes) { maxFileSize_ = bytes; }
    double maxSeconds() const { return maxSeconds_; }
    void setMaxSeconds(double seconds) { maxSeconds_ = seconds; }
    uint64_t sampleRate() const { return sampleRate_; }
    void setSampleRate(uint64_t rate) { sampleRate_ = rate; }
    double bufferDurationSeconds() const { return bufferDurationSeconds_; }
    void setBufferDurationSeconds(double seconds) { bufferDurationSeconds_ = seconds; }
    const AudioStreamBasicDescription& recordFormat() const { return recordFormat_; }

    Ref<QELAudioRecorderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<QELAudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& filePath() const { return filePath_; }
    void setFilePath(const std::string& path);
    const std::string& filename() const { return filename_; }
    void setFilename(const std::string& name) { filename_ = name; }
    // Wall-clock length of the last recording.
    double seconds() const { return seconds_; }
    double startTimeInterval() const { return startTimeInterval_; }

    std::function<void(QELAudioRecorder&)> recordFinishBlock;
    std::function<void(QELAudioRecorder&, const NSError&)> recordErrorBlock;

    const dispatch_queue_t& recordOperationQueue() const { return fileQueue_; }
    const std::shared_ptr<QELAudioEncoder>& encoder() const { return encoder_; }
    void setEncoder(std::shared_ptr<QELAudioEncoder> encoder) { encoder_ = std::move(encoder); }

    // For a writer that reached a limit: stopRecording on the main queue,
    // without waiting, while this recorder lives.
    void requestStopOnMainQueue();

    // The limits the MP3 and AMR writers share. A buffer counts as one whole
    // buffer duration; the one that would pass `maxSeconds` is refused (and
    // the stop requested), else counted into `writerSeconds`.
    bool admitBuffer(double& writerSeconds);
    // A chunk that would take the file past `maxFileSize` is refused (and
    // the stop requested).
    bool admitChunk(uint64_t writerFileSize, size_t chunkLength);

  private:
    static void recordingBufferHandler(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer,
                                       const AudioTimeStamp* startTime, UInt32 packets,
                                       const AudioStreamPacketDescription* packetDescs);
    void setupAudioFormat();
    void prepareFolder();
    void handleAudioSessionInterruption(const NSNotification& note);
    // The same path for an error that arrives from another thread: runs on
    // the main queue unless the recording it concerned has already ended.
    void postErrorForRecording(uint64_t recording, uint64_t code, std::string description);
    void disposeQueue();
    // Completes the writer on the file queue; true when the file is finished.
    bool completeFile();
    void removeCurrentFile();
    std::string currentPath() const;

    AudioQueueRef audioQueue_ = nullptr;
    AudioStreamBasicDescription recordFormat_{};
    AudioQueueBufferRef audioBuffers_[kBufferCount] = {};
    std::atomic<bool> recording_{false};
    uint64_t maxFileSize_ = 0;
    double maxSeconds_ = 0;
    uint64_t sampleRate_ = 44100;
    double bufferDurationSeconds_ = 0.5;
    uint64_t encoderType_ = kCAF;
    Weak<QELAudioRecorderDelegate> delegate_;
    std::string filePath_;
    std::string filename_;
    double seconds_ = 0;
    dispatch_queue_t fileQueue_;
    dispatch_semaphore_t semaphore_;
    std::shared_ptr<QELAudioEncoder> encoder_;
    double startTimeInterval_ = 0;
    int64_t startMonotonicNs_ = 0;
    // Counts recordings, so an error posted by one never ends the next.
    std::atomic<uint64_t> recordingNumber_{0};
    // A file of the running recording exists (created and not yet removed).
    bool fileCreated_ = false;
    NotificationToken interruptionToken_;
};
