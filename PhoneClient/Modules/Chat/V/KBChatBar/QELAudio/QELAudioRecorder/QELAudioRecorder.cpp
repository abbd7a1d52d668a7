/*
 * Records the microphone into a file through an audio queue and an exchangeable encoder. Starting
 * activates the session, lets the encoder choose the format and create the file, then fills the
 * queue with buffers. Its callback hands each captured buffer to the serial file queue for writing
 * and gives the buffer back. Interruptions, limits and failures met on other threads are posted to
 * the main queue. Stop and error share one order of teardown: clear `recording_`, dispose of the
 * queue, release the session, then finish the file behind the writes still waiting.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "AVFoundation/AudioSession.h"
#include "Core/Clock.h"
#include "Core/NSAssertionHandler.h"
#include "Core/Runtime.h"
#include "Darwin/Random.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioEncoder.h"
#include "Vessa/Path/VSADigest.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderAMREncoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderCAFEncoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorderMP3Encoder.h"

namespace {

// One formatter for every file name of the process.
struct RecorderNames {
    Ref<NSDateFormatter> formatter;
};

// Made on first use and kept in the runtime's slot. The pattern puts the hour straight after the
// day, with no separator.
const Ref<NSDateFormatter>& fileDateFormatter() {
    auto& names = platform::Runtime::current().slot<RecorderNames>();
    if (!names.formatter) {
        names.formatter = alloc<NSDateFormatter>();
        names.formatter->setDateFormat("yyyy-MM-ddHH:mm:ss");
    }
    return names.formatter;
}

// The recorder whose write runs on this thread, if any: a recorder whose
// last owner is a write block ends on its own file queue, where it must not
// wait for that queue.
thread_local const QELAudioRecorder* tWritingFor = nullptr;

// Marks the thread for one scope and puts the former value back at the end, so nested scopes work.
// `completeFile` reads the mark.
struct WritingFor {
    explicit WritingFor(const QELAudioRecorder* r) : saved(tWritingFor) { tWritingFor = r; }
    ~WritingFor() { tWritingFor = saved; }
    const QELAudioRecorder* saved;
};

// Wall-clock time, used for the start stamp only; `stopRecording` does not compute the length from
// it.
double nowSeconds() {
    return NSDate::date().timeIntervalSinceReferenceDate();
}

// The length of a recording is measured on the monotonic clock: exact to
// the nanosecond, and deaf to changes of the wall clock.
int64_t monotonicNs() {
    return platform::clock().monotonicNs();
}

}  // namespace

QELAudioRecorder::QELAudioRecorder() : QELAudioRecorder(std::string()) {}

QELAudioRecorder::QELAudioRecorder(const std::string& filePath) {
    fileQueue_ = dispatch_queue_create(kFileQueueLabel, DISPATCH_QUEUE_SERIAL);
    // The notification may come from any thread; the stop itself always runs
    // on the main queue, and only while this recorder lives.
    interruptionToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(), nullptr,
        [this](const NSNotification& note) { handleAudioSessionInterruption(note); });
    // CAF at 44100 Hz is the default until a caller picks another type.
    setEncoderType(kCAF);
    filePath_ = filePath.empty() ? recordingsFolder() : filePath;
    prepareFolder();
}

// The observer goes first because its closure holds a bare `this`. When nothing is being recorded
// there is no queue or file to clean up, so the rest is skipped.
QELAudioRecorder::~QELAudioRecorder() {
    interruptionToken_.reset();
    if (!recording_.exchange(false)) return;
    // Released while recording: the capture ends and the unfinished file goes,
    // with nobody told.
    disposeQueue();
    AVAudioSession::sharedInstance()->setActive(false);
    completeFile();
    removeCurrentFile();
}

std::string QELAudioRecorder::recordingsFolder() {
    auto documents =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    // Without a documents folder the result is empty, and so is the default path built from it.
    if (documents.empty()) return {};
    return documents.front() + "/" + kFolderName;
}

// Only stores the path; the folder is not prepared here as it is in the constructor. `currentPath`
// reads this value each time, so changing it during a recording would make `removeCurrentFile`
// look in the wrong place.
void QELAudioRecorder::setFilePath(const std::string& path) {
    filePath_ = path;
}

void QELAudioRecorder::prepareFolder() {
    const auto& fm = NSFileManager::defaultManager();
    bool isDirectory = false;
    if (!fm->fileExistsAtPath(filePath_, &isDirectory)) {
        (void)fm->createDirectoryAtPath(filePath_, true);
    } else if (!isDirectory) {
        (void)fm->removeItemAtPath(filePath_);
    }
}

// Change the type between recordings only: the capture callback reads `encoder_` for every buffer
// it passes on. An unknown type leaves no encoder, and the next start then stops at its encoder
// check. The 8000 Hz for AMR is the rate of its narrowband form.
void QELAudioRecorder::setEncoderType(uint64_t type) {
    encoderType_ = type;
    switch (type) {
        case kCAF:
            encoder_ = std::make_shared<QELAudioRecorderCAFEncoder>();
            sampleRate_ = 44100;
            break;
        case kAMR:
            encoder_ = std::make_shared<QELAudioRecorderAMREncoder>();
            sampleRate_ = 8000;
            break;
        case kMP3:
            encoder_ = std::make_shared<QELAudioRecorderMP3Encoder>();
            sampleRate_ = 44100;
            break;
        default:
            encoder_.reset();
            break;
    }
}

std::optional<std::string> QELAudioRecorder::fileExtension() const {
    switch (encoderType_) {
        case kCAF:
            return "caf";
        case kAMR:
            return "wav";  // the content is AMR
        case kMP3:
            return "mp3";
        default:
            return std::nullopt;
    }
}

// `length` is the number of random letters fed to the digest, not the length of the name. The time
// stamp follows the digest after two underscores.
std::string QELAudioRecorder::randomFilename(unsigned length) {
    std::string letters;
    letters.reserve(length);
    for (unsigned i = 0; i < length; ++i) letters.push_back(char('A' + arc4random_uniform(26)));
    return md5String(letters) + "__" + fileDateFormatter()->stringFromDate(NSDate::date());
}

void QELAudioRecorder::startRecording() {
    // Tested here as well as in `startRecordingWithFileName`, because `filename_` is overwritten
    // below and the running recording still needs it to find its file.
    if (recording_.load()) {
        NSLog("recorder: start ignored, a recording is running");
        return;
    }
    std::string name = randomFilename(24);
    if (auto ext = fileExtension()) name += "." + *ext;
    filename_ = name;
    startRecordingWithFileName(name);
}

std::string QELAudioRecorder::currentPath() const {
    return filePath_ + "/" + filename_;
}

// Signed 16-bit mono PCM, and the sizes depend on one another: 16 bits in one channel make 2 bytes
// per frame, and one frame per packet makes 2 bytes per packet. At 44100 Hz that is 88,200 bytes
// per second. Changing the depth or the channels means changing all of them.
void QELAudioRecorder::setupAudioFormat() {
    recordFormat_ = AudioStreamBasicDescription{};
    recordFormat_.mSampleRate = double(sampleRate_);
    recordFormat_.mFormatID = kAudioFormatLinearPCM;
    recordFormat_.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    recordFormat_.mBytesPerPacket = 2;
    recordFormat_.mFramesPerPacket = 1;
    recordFormat_.mBytesPerFrame = 2;
    recordFormat_.mChannelsPerFrame = 1;
    recordFormat_.mBitsPerChannel = 16;
}

// Each step needs the ones before it: an active session, then the format, the file, the queue and
// its buffers. A failing step calls `handleErrorWithCode`, which undoes whatever exists so far.
// Code 1 stands for the file, 3 for the session or the queue, and `stopRecording` adds 4 for a
// recording that is too short. Must not run on the file queue, since it waits for that queue.
void QELAudioRecorder::startRecordingWithFileName(const std::string& name) {
    NSAssert(!name.empty(), "you should pass a filename");
    if (name.empty()) return;
    if (recording_.load()) {
        // The overlay covers the record button while a recording runs; a
        // second start would orphan the running queue and its file.
        NSLog("recorder: start ignored, a recording is running");
        return;
    }
    filename_ = name;
    auto session = AVAudioSession::sharedInstance();
    NSError error;
    if (!session->setCategory(AVAudioSessionCategoryPlayAndRecord, &error)) {
        NSLog("AVAudioSession setCategory error :%s", error.localizedDescription.c_str());
        handleErrorWithCode(3, "AVAudioSession setCategory error");
        return;
    }
    if (!session->setActive(true, &error)) {
        NSLog("AVAudioSession setActive error :%s", error.localizedDescription.c_str());
        handleErrorWithCode(3, "AVAudioSession setActive error");
        return;
    }
    NSAssert(encoder_ != nullptr, "you should set convertType && convert before recording");
    // If the assertion lets execution go on, the start ends here: the session is released and no
    // error is reported.
    if (!encoder_) {
        session->setActive(false);
        return;
    }
    // Errors posted from other threads carry this number, so one left over from recording 4 is
    // ignored once recording 5 has begun.
    ++recordingNumber_;
    auto encoder = encoder_;
    std::optional<AudioStreamBasicDescription> custom;
    // Goes through the file queue because the encoder relies on being called there, one call at a
    // time. The call waits, so capturing locals by reference is fine, and writes left from an
    // earlier recording finish first.
    dispatch_sync(fileQueue_, [&] { custom = encoder->customAudioFomatForRecorder(*this); });
    if (custom) {
        NSLog("will use custom AudioStreamFormat");
        recordFormat_ = *custom;
    } else {
        setupAudioFormat();
    }
    bool created = false;
    const std::string path = currentPath();
    dispatch_sync(fileQueue_, [&] { created = encoder->createFileAtPath(*this, path); });
    if (!created) {
        NSLog("create recording file failed");
        handleErrorWithCode(1, "create recording file failed");
        return;
    }
    NSLog("create recording file success");
    // From here until a successful stop the file belongs to the recorder, and an error deletes it.
    fileCreated_ = true;
    // Holds a single token: the first failed write takes it and reports, later ones find none. It
    // starts at 0 and is then signalled because libdispatch traps when a semaphore is released
    // with a count below its initial value, which a taken token would cause if it started at 1.
    // Each recording gets a new one.
    semaphore_ = dispatch_semaphore_create(0);
    dispatch_semaphore_signal(semaphore_);

    // The queue gets a bare `this`, so it has to be disposed of before the recorder goes away. No
    // run loop is given, so the callback comes on a thread of the queue's own.
    if (AudioQueueNewInput(&recordFormat_, recordingBufferHandler, this, nullptr, nullptr, 0,
                           &audioQueue_) != noErr) {
        audioQueue_ = nullptr;
        handleErrorWithCode(3, "初始化音频队列失败");
        return;
    }
    // Rounded up so that a buffer holds at least the wanted duration. If that were 0.5 s, 44100 Hz
    // would give 22,050 frames and 44,100 bytes. A custom format must state `mBytesPerFrame`, or
    // the size comes out as 0.
    const UInt32 frames = UInt32(std::ceil(bufferDurationSeconds_ * recordFormat_.mSampleRate));
    const UInt32 bytes = frames * recordFormat_.mBytesPerFrame;
    NSLog("缓冲区大小:%u", bytes);
    // Every buffer is queued before the start, so capture has somewhere to write from the first
    // moment. Those allocated before a failure are freed together with the queue.
    for (auto& buffer : audioBuffers_) {
        if (AudioQueueAllocateBuffer(audioQueue_, bytes, &buffer) != noErr) {
            handleErrorWithCode(3, "创建音频缓存区失败");
            return;
        }
        if (AudioQueueEnqueueBuffer(audioQueue_, buffer, 0, nullptr) != noErr) {
            handleErrorWithCode(3, "为音频输入队列缓冲区做准备失败");
            return;
        }
    }
    // The capture thread reads the flag before it puts a buffer back.
    recording_ = true;
    if (AudioQueueStart(audioQueue_, nullptr) != noErr) {
        handleErrorWithCode(3, "音频队列开始录音失败");
        return;
    }
    // Taken after the queue has started, so the measured length leaves out the time spent on
    // setup.
    startTimeInterval_ = nowSeconds();
    startMonotonicNs_ = monotonicNs();
}

// Runs on the audio queue's thread and does no file work there, since a slow write would hold up
// capture. An empty buffer is not written but still goes back to the queue.
void QELAudioRecorder::recordingBufferHandler(void* user, AudioQueueRef queue,
                                              AudioQueueBufferRef buffer,
                                              const AudioTimeStamp* startTime, UInt32 packets,
                                              const AudioStreamPacketDescription* packetDescs) {
    auto* self = static_cast<QELAudioRecorder*>(user);
    const uint64_t number = self->recordingNumber_.load();
    // Constant-size PCM may come without a packet count: the bytes tell.
    if (packets == 0 && self->recordFormat_.mBytesPerPacket > 0)
        packets = buffer->mAudioDataByteSize / self->recordFormat_.mBytesPerPacket;
    if (packets > 0 && buffer->mAudioDataByteSize > 0) {
        NSData data(buffer->mAudioData, buffer->mAudioDataByteSize);
        // The descriptions are copied because the buffer returns to the queue, and may be filled
        // again, before the write runs.
        std::vector<AudioStreamPacketDescription> descs;
        if (packetDescs && buffer->mPacketDescriptionCount > 0)
            descs.assign(packetDescs, packetDescs + buffer->mPacketDescriptionCount);
        const AudioTimeStamp stamp = startTime ? *startTime : AudioTimeStamp{};
        // A waiting write does not keep the recorder alive; if the recorder has gone by then, the
        // data is dropped. Encoder and semaphore are captured by value, so a late write still uses
        // those of its own recording.
        Weak<QELAudioRecorder> weak = weakFrom(self);
        auto encoder = self->encoder_;
        auto semaphore = self->semaphore_;
        // `self` is captured only as an address for `WritingFor` to compare. The recorder itself
        // is reached through `weak`, because `self` may be gone when the block runs.
        dispatch_async(self->fileQueue_, [self, weak, encoder, semaphore, data = std::move(data),
                                          descs = std::move(descs), stamp, queue, packets, number] {
            // Declared first, so it still holds while `recorder` lets go.
            WritingFor writing(self);
            auto recorder = weak.lock();
            if (!recorder || !encoder) return;
            if (encoder->writeFileData(*recorder, data, queue, stamp, packets,
                                       descs.empty() ? nullptr : descs.data()))
                return;
            // Reported once per recording; later failures are silent.
            if (semaphore && dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW) == 0)
                recorder->postErrorForRecording(number, 1, "数据写入文件失败");
        });
    }
    // Once a stop has begun, the buffer is kept back, so the queue gets nothing new to fill while
    // it shuts down.
    if (!self->recording_.load()) return;
    if (AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr) != noErr) {
        // Without its buffers the queue captures nothing more: end the
        // recording properly instead of leaving the microphone open.
        if (self->recording_.load())
            self->postErrorForRecording(number, 3, "为音频输入队列缓冲区做准备失败");
    }
}

// The conditions are tested on the main queue, when the error is handled and not when it is
// posted. Of two errors posted for one recording only the first counts, because handling it clears
// `recording_`.
void QELAudioRecorder::postErrorForRecording(uint64_t recording, uint64_t code,
                                             std::string description) {
    Weak<QELAudioRecorder> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak, recording, code, description] {
        auto self = weak.lock();
        if (!self || self->recordingNumber_.load() != recording || !self->recording_.load()) return;
        self->handleErrorWithCode(code, description);
    });
}

// May be called from any thread and more than once: `stopRecording` ignores a request that finds
// no recording running.
void QELAudioRecorder::requestStopOnMainQueue() {
    Weak<QELAudioRecorder> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto self = weak.lock()) self->stopRecording();
    });
}

// Keeps the time limit for a writer, which owns the running total. Each buffer counts with its
// full duration, even when it is only partly filled. With a limit of 60 s and buffers of 0.5 s, a
// total of 59.5 is admitted and becomes 60; the next would make 60.5 and is refused, which also
// asks for the stop. A limit of 0 or less means none.
bool QELAudioRecorder::admitBuffer(double& writerSeconds) {
    if (maxSeconds_ <= 0) return true;
    if (writerSeconds + bufferDurationSeconds_ > maxSeconds_) {
        requestStopOnMainQueue();
        return false;
    }
    writerSeconds += bufferDurationSeconds_;
    return true;
}

// The same for the file size, except that the writer advances its own count. With a limit of 1000
// bytes and 900 written, a chunk of 100 passes and one of 101 is refused. A limit of 0 means none.
bool QELAudioRecorder::admitChunk(uint64_t writerFileSize, size_t chunkLength) {
    if (maxFileSize_ == 0 || writerFileSize + chunkLength <= maxFileSize_) return true;
    requestStopOnMainQueue();
    return false;
}

// Clear `recording_` before calling, or the callback goes on returning buffers to a queue that is
// closing. The stop is synchronous, so no callback uses `this` after it. The buffers are freed
// with the queue, hence their pointers are only reset. A second call does nothing.
void QELAudioRecorder::disposeQueue() {
    if (!audioQueue_) return;
    AudioQueueStop(audioQueue_, true);
    AudioQueueDispose(audioQueue_, true);
    audioQueue_ = nullptr;
    for (auto& buffer : audioBuffers_) buffer = nullptr;
}

// Waiting on the serial file queue puts the finish behind every write already posted, so the last
// buffers still reach the file. Call it after `disposeQueue`, when no new writes can come.
bool QELAudioRecorder::completeFile() {
    bool completed = true;
    auto encoder = encoder_;
    if (!encoder) return true;
    // Already on the file queue, inside a write block: waiting for that queue here would deadlock,
    // so the encoder is called directly.
    if (tWritingFor == this) return encoder->completedRecordWithError(*this, nullptr);
    dispatch_sync(fileQueue_,
                  [&] { completed = encoder->completedRecordWithError(*this, nullptr); });
    return completed;
}

// Acts only on a file this recorder created and has not yet handed over, so a finished recording
// survives an error in a later start.
void QELAudioRecorder::removeCurrentFile() {
    if (!fileCreated_) return;
    fileCreated_ = false;
    const auto& fm = NSFileManager::defaultManager();
    const std::string path = currentPath();
    if (fm->fileExistsAtPath(path)) (void)fm->removeItemAtPath(path);
}

void QELAudioRecorder::stopRecording() {
    // The exchange lets one caller through, so a stop by the user and one posted by a limit do not
    // both tear down.
    if (!recording_.exchange(false)) return;
    seconds_ = double(monotonicNs() - startMonotonicNs_) / 1e9;
    disposeQueue();
    AVAudioSession::sharedInstance()->setActive(false);
    const bool completed = completeFile();
    if (!completed) NSLog("录音结束");
    // The file is closed but still belongs to the recorder, so the error path can delete it. That
    // path repeats the teardown harmlessly: the queue is already gone, and the encoder accepts a
    // finish with no file open.
    if (seconds_ < bufferDurationSeconds_) {
        handleErrorWithCode(4, "录音文件时长太短");
        return;
    }
    if (!completed) return;
    fileCreated_ = false;  // the recording is the owner's now
    // Kept alive while the delegate and the closure run.
    auto self = std::static_pointer_cast<QELAudioRecorder>(shared_from_this());
    if (auto d = delegate()) d->didRecordFinishWithRecorder(*this);
    if (recordFinishBlock) {
        // Runs a copy, so the closure may replace or clear `recordFinishBlock` without destroying
        // itself while it runs.
        auto block = recordFinishBlock;
        block(*this);
    }
}

// Can be called at any stage of a start, because each teardown step does nothing when its part
// does not exist yet. The file is finished before it is removed, and the delegate and closure come
// last, when the recorder is idle again. Needs a recorder owned by a shared pointer, so the
// constructor and destructor cannot use it.
void QELAudioRecorder::handleErrorWithCode(uint64_t code, const std::string& description) {
    // Kept alive while the delegate and the closure run.
    auto self = std::static_pointer_cast<QELAudioRecorder>(shared_from_this());
    recording_ = false;
    disposeQueue();
    AVAudioSession::sharedInstance()->setActive(false);
    completeFile();
    removeCurrentFile();
    NSError error = NSError::make(kErrorDomain, int64_t(code), description);
    NSLog("recording failed :%s", description.c_str());
    if (auto d = delegate()) d->didRecordError(*this, error);
    if (recordErrorBlock) {
        auto block = recordErrorBlock;
        block(*this, error);
    }
}

// Only the beginning of an interruption counts: it ends the recording as a normal stop, which
// keeps a file that is long enough. The end of one is ignored, so recording does not resume.
// Notifications without a numeric type are skipped.
void QELAudioRecorder::handleAudioSessionInterruption(const NSNotification& note) {
    const auto& info = note.userInfo;
    if (!info.is_object()) return;
    auto type = info.find(AVAudioSessionInterruptionTypeKey);
    if (type == info.end() || !type->is_number() ||
        type->get<unsigned>() != AVAudioSessionInterruptionTypeBegan)
        return;
    requestStopOnMainQueue();
}
