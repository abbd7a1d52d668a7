/*
 * Records 16-bit PCM on one capture thread per started queue. A buffer is allocated, enqueued,
 * taken from the front by run(), filled and handed to the callback by deliver(), and is used again
 * only if it is enqueued again. The queue's mutex guards this state, and one condition variable
 * signals its changes to the thread, the pumps and a disposal under way. In real time the thread
 * waits out each buffer's duration; under a virtual clock it waits for pump requests, which tests
 * or the clock follower make.
 */
#include "AudioToolbox/AudioQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <algorithm>
#include <vector>

#include "AudioToolbox/PcmSource.h"
#include "Core/Clock.h"
#include "Core/ClockFollowers.h"
#include "Core/Runtime.h"

using platform::testing::AudioQueueCall;

namespace {

// One pending status per kind of call, shared by the queues of the current Runtime. A second
// failure set for the same kind replaces the first.
struct FailureState {
    std::mutex mutex;
    std::map<AudioQueueCall, OSStatus> next;
};

// Removes the status as it reads it, so an injected failure hits one call. Callers check for null
// arguments first, so a call rejected for those leaves the failure pending.
std::optional<OSStatus> takeFailure(AudioQueueCall call) {
    auto& s = platform::Runtime::current().slot<FailureState>();
    std::lock_guard lock(s.mutex);
    auto it = s.next.find(call);
    if (it == s.next.end()) return std::nullopt;
    const OSStatus status = it->second;
    s.next.erase(it);
    return status;
}

// Ties the public buffer to the memory its mAudioData points at. Clients hold the address of the
// buffer member, so the object must not move; holding it by unique_ptr keeps that address fixed
// while the vector of buffers grows.
struct OwnedBuffer {
    AudioQueueBuffer buffer;
    std::vector<uint8_t> storage;
};

}  // namespace

struct OpaqueAudioQueue {
    AudioStreamBasicDescription format;
    AudioQueueInputCallback callback = nullptr;
    void* userData = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<OwnedBuffer>> buffers;
    std::deque<AudioQueueBufferRef> enqueued;
    std::shared_ptr<platform::audio::PcmSource> source;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool manual = false;
    bool disposeOnExit = false;  // disposed from its own callback
    size_t pumpRequests = 0;
    size_t delivered = 0;
    // A buffer is in the callback's hands: a pump waiting for it must not
    // return before it is counted, even when the callback stops the queue.
    bool delivering = false;
    // Threads inside pumpAudioQueue; a queue disposed from its own callback
    // waits for them before it frees itself.
    int pumpers = 0;
    // Frames delivered so far, which is the next buffer's start stamp. A pumped period without a
    // buffer does not advance it, and it carries on over a stop and restart.
    double sampleTime = 0;
    // Under a virtual clock: the queue follows the clock as the automation
    // driver moves it, one buffer period at a time from the start.
    std::optional<platform::ClockFollowerId> follower;
    int64_t capturedNs = 0;

    bool owns(AudioQueueBufferRef b) const {
        for (const auto& o : buffers)
            if (&o->buffer == b) return true;
        return false;
    }
    int channels() const { return int(format.mChannelsPerFrame); }
    int rate() const { return int(format.mSampleRate); }

    // What one period lasts: the duration of the buffer filled next (the
    // first one made while none is waiting). Under the mutex.
    std::optional<int64_t> periodNs() const {
        const AudioQueueBuffer* b = !enqueued.empty()  ? enqueued.front()
                                    : !buffers.empty() ? &buffers.front()->buffer
                                                       : nullptr;
        if (!b) return std::nullopt;
        const double frames = double(b->mAudioDataBytesCapacity / format.mBytesPerFrame);
        // A 1600-byte mono buffer at 8000 Hz has 800 frames and lasts 100,000,000 ns. The floor of
        // 1 keeps the due time moving forward when a buffer is smaller than one frame.
        return std::max<int64_t>(1, int64_t(frames / rate() * 1e9));
    }
    void followClock();

    void run();
    void deliver(std::unique_lock<std::mutex>& lock, AudioQueueBufferRef b);
};

// Enters and leaves with the mutex held but drops it around the read and the callback, so the
// callback can enqueue to or stop this queue without blocking on its own thread. The stamp and
// sample time are settled before that.
void OpaqueAudioQueue::deliver(std::unique_lock<std::mutex>& lock, AudioQueueBufferRef b) {
    const UInt32 bytesPerFrame = format.mBytesPerFrame;
    // Whole frames only: 7 bytes of mono hold 3 frames, so mAudioDataByteSize becomes 6.
    const size_t frames = b->mAudioDataBytesCapacity / bytesPerFrame;
    AudioTimeStamp stamp;
    stamp.mSampleTime = sampleTime;
    stamp.mHostTime = uint64_t(platform::clock().monotonicNs());
    stamp.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    sampleTime += double(frames);
    // A reference of its own keeps the source alive while the mutex is released.
    auto src = source;
    lock.unlock();
    src->read(static_cast<int16_t*>(b->mAudioData), frames, rate(), channels());
    b->mAudioDataByteSize = UInt32(frames * bytesPerFrame);
    callback(userData, this, b, &stamp, 0, nullptr);
    lock.lock();
}

void OpaqueAudioQueue::run() {
    using Steady = std::chrono::steady_clock;
    auto nextDue = Steady::now();
    std::unique_lock lock(mutex);
    while (true) {
        if (manual) {
            changed.wait(lock, [&] { return stopping || pumpRequests > 0; });
        } else {
            changed.wait(lock, [&] { return stopping || !enqueued.empty(); });
        }
        if (stopping) break;
        if (enqueued.empty()) {
            // A pumped period with no buffer to fill delivers nothing.
            --pumpRequests;
            changed.notify_all();
            continue;
        }
        if (!manual) {
            // A microphone fills a buffer in the buffer's duration.
            const auto frames = enqueued.front()->mAudioDataBytesCapacity / format.mBytesPerFrame;
            // Counted on from the last due time and not from now, so time spent in the callback
            // does not lengthen the period.
            nextDue += std::chrono::nanoseconds(int64_t(double(frames) / rate() * 1e9));
            if (changed.wait_until(lock, nextDue, [&] { return stopping; })) break;
            if (enqueued.empty()) continue;
        }
        AudioQueueBufferRef b = enqueued.front();
        // Removed before the callback runs, so the callback can enqueue the same buffer again
        // without it being taken for a duplicate.
        enqueued.pop_front();
        delivering = true;
        deliver(lock, b);
        delivering = false;
        // Used up only after the callback has returned, so a pump waits for complete deliveries.
        // With 3 requests and one buffer that is not put back, one is delivered, two periods pass
        // empty and the pump returns 1.
        if (manual && pumpRequests > 0) --pumpRequests;
        ++delivered;
        changed.notify_all();
    }
    pumpRequests = 0;
    changed.notify_all();
}

// Called with the mutex held, as the queue starts.
void OpaqueAudioQueue::followClock() {
    capturedNs = platform::clock().monotonicNs();
    OpaqueAudioQueue* q = this;
    auto nextDue = [q]() -> std::optional<int64_t> {
        std::lock_guard lock(q->mutex);
        if (!q->running || q->stopping) return std::nullopt;
        auto period = q->periodNs();
        if (!period) return std::nullopt;
        return q->capturedNs + *period;
    };
    auto catchUp = [q](int64_t nowNs) {
        {
            std::lock_guard lock(q->mutex);
            if (!q->running || q->stopping) return;
            auto period = q->periodNs();
            if (!period || q->capturedNs + *period > nowNs) return;
            // Claimed before it is pumped, so the period counts as past even if no buffer was
            // waiting. With capturedNs 0 and a period of 100 ms, a call at 99 ms does nothing, and
            // one at 100 ms pumps one period and sets capturedNs to 100 ms.
            q->capturedNs += *period;
        }
        // The callback may stop or dispose of the queue: nothing of it is
        // touched after this.
        platform::testing::pumpAudioQueue(q, 1);
    };
    follower = platform::addClockFollower({nextDue, catchUp});
}

namespace {

// A thread cannot join itself, so a call made from the queue's own callback passes straight
// through.
void joinCaptureThread(AudioQueueRef q) {
    if (q->thread.joinable() && q->thread.get_id() != std::this_thread::get_id()) q->thread.join();
}

}  // namespace

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat,
                            AudioQueueInputCallback inCallbackProc, void* inUserData,
                            NSRunLoop* inCallbackRunLoop, const char*, UInt32 inFlags,
                            AudioQueueRef* outAQ) {
    if (!inFormat || !inCallbackProc || !outAQ || inCallbackRunLoop || inFlags != 0)
        return kAudio_ParamError;
    if (auto failure = takeFailure(AudioQueueCall::NewInput)) return *failure;
    const auto& f = *inFormat;
    // mBytesPerFrame must be that of packed samples, 2 for mono and 4 for stereo, because
    // deliver() treats the buffer as int16_t. The lowest rate also keeps the period division away
    // from zero.
    const bool pcm16 =
        f.mFormatID == kAudioFormatLinearPCM &&
        (f.mFormatFlags & kLinearPCMFormatFlagIsSignedInteger) &&
        !(f.mFormatFlags & (kLinearPCMFormatFlagIsFloat | kLinearPCMFormatFlagIsBigEndian)) &&
        f.mBitsPerChannel == 16 && (f.mChannelsPerFrame == 1 || f.mChannelsPerFrame == 2) &&
        f.mBytesPerFrame == 2 * f.mChannelsPerFrame && f.mSampleRate >= 1000 &&
        f.mSampleRate <= 192000;
    if (!pcm16) return kAudioFormatUnsupportedDataFormatError;
    auto q = std::make_unique<OpaqueAudioQueue>();
    q->format = f;
    q->callback = inCallbackProc;
    q->userData = inUserData;
    *outAQ = q.release();
    return noErr;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                  AudioQueueBufferRef* outBuffer) {
    if (!inAQ || !outBuffer || inBufferByteSize == 0) return kAudio_ParamError;
    if (auto failure = takeFailure(AudioQueueCall::AllocateBuffer)) return *failure;
    auto owned = std::make_unique<OwnedBuffer>();
    owned->storage.resize(inBufferByteSize);
    owned->buffer.mAudioDataBytesCapacity = inBufferByteSize;
    // The storage is sized once, so this pointer holds until the buffer is freed.
    owned->buffer.mAudioData = owned->storage.data();
    std::lock_guard lock(inAQ->mutex);
    *outBuffer = &owned->buffer;
    inAQ->buffers.push_back(std::move(owned));
    return noErr;
}

OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer) {
    if (!inAQ) return kAudio_ParamError;
    std::lock_guard lock(inAQ->mutex);
    for (auto it = inAQ->buffers.begin(); it != inAQ->buffers.end(); ++it) {
        if (&(*it)->buffer != inBuffer) continue;
        // Dropped from the waiting list before its memory goes, or run() would later fill a freed
        // buffer.
        std::erase(inAQ->enqueued, inBuffer);
        inAQ->buffers.erase(it);
        return noErr;
    }
    return kAudioQueueErr_InvalidBuffer;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, UInt32,
                                 const AudioStreamPacketDescription*) {
    if (!inAQ) return kAudio_ParamError;
    if (auto failure = takeFailure(AudioQueueCall::EnqueueBuffer)) return *failure;
    std::lock_guard lock(inAQ->mutex);
    if (!inAQ->owns(inBuffer)) return kAudioQueueErr_InvalidBuffer;
    // A frame is the smallest thing a buffer can hold.
    if (inBuffer->mAudioDataBytesCapacity < inAQ->format.mBytesPerFrame)
        return kAudioQueueErr_BufferEmpty;
    // A buffer already waiting is accepted without a second entry.
    for (auto b : inAQ->enqueued)
        if (b == inBuffer) return noErr;
    inAQ->enqueued.push_back(inBuffer);
    inAQ->changed.notify_all();
    return noErr;
}

OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp*) {
    if (!inAQ) return kAudio_ParamError;
    if (auto failure = takeFailure(AudioQueueCall::Start)) return *failure;
    auto source = platform::audio::captureSource();
    if (!source) return kAudioQueueErr_InvalidDevice;
    {
        std::lock_guard lock(inAQ->mutex);
        if (inAQ->running) return noErr;
    }
    source->start();
    std::lock_guard lock(inAQ->mutex);
    if (inAQ->running) return noErr;
    if (inAQ->thread.joinable()) inAQ->thread.join();  // a thread that stopped itself
    inAQ->source = std::move(source);
    inAQ->manual = platform::clock().isVirtual();
    inAQ->running = true;
    inAQ->stopping = false;
    if (inAQ->manual) inAQ->followClock();
    inAQ->thread = std::thread([inAQ] {
        inAQ->run();
        std::unique_lock lock(inAQ->mutex);
        if (!inAQ->disposeOnExit) return;
        // A pump still inside its wait uses the mutex and condition variable, which the deletion
        // destroys.
        inAQ->changed.wait(lock, [inAQ] { return inAQ->pumpers == 0; });
        lock.unlock();
        // Destroying a std::thread that is still joinable ends the process, and this thread cannot
        // join itself.
        inAQ->thread.detach();
        delete inAQ;
    });
    return noErr;
}

// Marks the stop, waits for the thread and only then stops the source, so no read is under way at
// that point. A queue that is not running reports success.
OSStatus AudioQueueStop(AudioQueueRef inAQ, bool) {
    if (!inAQ) return kAudio_ParamError;
    std::optional<platform::ClockFollowerId> follower;
    {
        std::lock_guard lock(inAQ->mutex);
        if (!inAQ->running) return noErr;
        inAQ->stopping = true;
        inAQ->enqueued.clear();
        inAQ->changed.notify_all();
        // The follower's functions lock this mutex, so it is only taken out here and removed once
        // the lock is released.
        follower = std::exchange(inAQ->follower, std::nullopt);
    }
    if (follower) platform::removeClockFollower(*follower);
    joinCaptureThread(inAQ);
    std::shared_ptr<platform::audio::PcmSource> source;
    {
        std::lock_guard lock(inAQ->mutex);
        // A buffer the callback put back while the stop was under way is
        // dropped as well.
        inAQ->enqueued.clear();
        inAQ->running = false;
        source = inAQ->source;
    }
    if (source) source->stop();
    return noErr;
}

OSStatus AudioQueueDispose(AudioQueueRef inAQ, bool inImmediate) {
    if (!inAQ) return kAudio_ParamError;
    AudioQueueStop(inAQ, inImmediate);
    {
        std::lock_guard lock(inAQ->mutex);
        if (inAQ->thread.joinable() && inAQ->thread.get_id() == std::this_thread::get_id()) {
            // Disposed from its own callback: the thread frees the queue when it ends.
            inAQ->disposeOnExit = true;
            return noErr;
        }
    }
    // Stop returns early for a queue that is not running, yet a thread that stopped itself may
    // still need joining.
    joinCaptureThread(inAQ);
    delete inAQ;
    return noErr;
}

namespace platform::testing {

void failNextAudioQueueCall(AudioQueueCall call, OSStatus status) {
    auto& s = Runtime::current().slot<FailureState>();
    std::lock_guard lock(s.mutex);
    s.next[call] = status;
}

size_t pumpAudioQueue(AudioQueueRef queue, size_t count) {
    if (!queue || count == 0) return 0;
    std::unique_lock lock(queue->mutex);
    if (!queue->running || queue->stopping || !queue->manual) return 0;
    const size_t before = queue->delivered;
    queue->pumpRequests += count;
    ++queue->pumpers;
    queue->changed.notify_all();
    queue->changed.wait(
        lock, [&] { return (queue->pumpRequests == 0 || queue->stopping) && !queue->delivering; });
    // Read before pumpers drops: once the mutex is released, the queue may be gone.
    const size_t pumped = queue->delivered - before;
    --queue->pumpers;
    queue->changed.notify_all();
    return pumped;
}

}  // namespace platform::testing
