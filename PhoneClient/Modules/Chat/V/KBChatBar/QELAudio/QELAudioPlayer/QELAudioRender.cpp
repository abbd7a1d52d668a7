/*
 * Plays PCM by handing it from a writing thread to the output unit's render thread through a ring
 * buffer. Setup creates the unit and sizes the ring; renderBytes() fills the ring and starts the
 * unit once it is full; render() empties it slice by slice and wakes the writer through cond_. The
 * ring offsets and the started, draining and interrupted flags are shared under mutex_. Silent
 * slices pause the playback clock and audible ones resume it. Bytes are accepted only after a
 * successful setup, and a tail shorter than one slice is played only through drain().
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRender.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Accelerate/vDSP.h"
#include "Darwin/HostTime.h"

namespace {

// An absolute deadline on the condition's clock, at most one second ahead.
timespec qelRenderWaitDeadline() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += 1;
    return now;
}

}  // namespace

QELAudioRender::QELAudioRender(uint64_t bufferTime) : bufferTime_(bufferTime) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_cond_init(&cond_, nullptr);
}

// tearDown() goes through stop(), which locks mutex_ and signals cond_, so both must outlive it.
QELAudioRender::~QELAudioRender() {
    if (outputAudioUnit_) tearDown();
    pthread_mutex_destroy(&mutex_);
    pthread_cond_destroy(&cond_);
}

Ref<QELAudioRender> QELAudioRender::rendererWithBufferTime(uint64_t bufferTime) {
    return alloc<QELAudioRender>(bufferTime);
}

// The old unit is torn down before mutex_ is taken, because stop() locks it too and the mutex is
// not recursive. The format is kept in outputFormat_ so that a device change can rebuild the unit
// without the caller.
bool QELAudioRender::setupWithAudioStreamDescription(const AudioStreamBasicDescription& format) {
    if (outputAudioUnit_) tearDown();
    outputFormat_ = format;
    pthread_mutex_lock(&mutex_);
    const bool ok = setupUnitLocked();
    pthread_mutex_unlock(&mutex_);
    return ok;
}

// The caller holds mutex_. On failure outputAudioUnit_ is null again, which the other methods read
// as "not set up" and return early.
bool QELAudioRender::setupUnitLocked() {
    AudioComponentDescription desc;
    desc.componentType = kAudioUnitType_Output;
    desc.componentSubType = kAudioUnitSubType_RemoteIO;
    desc.componentManufacturer = kAudioUnitManufacturer_Apple;
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    if (!component) return false;
    if (AudioComponentInstanceNew(component, &outputAudioUnit_) != noErr) {
        outputAudioUnit_ = nullptr;
        return false;
    }
    AudioStreamBasicDescription readBack = outputFormat_;
    UInt32 size = sizeof readBack;
    // The unit keeps a bare pointer to this object, so it must be disposed of before the object
    // goes; the destructor does that.
    AURenderCallbackStruct callback{&QELAudioRender::renderCallback, this};
    if (AudioUnitSetProperty(outputAudioUnit_, kAudioUnitProperty_StreamFormat,
                             kAudioUnitScope_Input, 0, &outputFormat_,
                             sizeof outputFormat_) != noErr ||
        AudioUnitGetProperty(outputAudioUnit_, kAudioUnitProperty_StreamFormat,
                             kAudioUnitScope_Input, 0, &readBack, &size) != noErr ||
        AudioUnitSetProperty(outputAudioUnit_, kAudioUnitProperty_SetRenderCallback,
                             kAudioUnitScope_Input, 0, &callback, sizeof callback) != noErr ||
        AudioUnitInitialize(outputAudioUnit_) != noErr) {
        AudioComponentInstanceDispose(outputAudioUnit_);
        outputAudioUnit_ = nullptr;
        return false;
    }
    // The ring holds `bufferTime` of the format being played. A ring kept
    // from an earlier, smaller format could be shorter than one slice of
    // the unit, which would then never get a full slice and play nothing.
    const uint64_t bytes =
        uint64_t(double(bufferTime_) * readBack.mSampleRate / 1000.0 *
                 double(readBack.mChannelsPerFrame * readBack.mBitsPerChannel / 8));
    // With 200 ms of 44100 Hz, 16-bit stereo the size is 200 * 44100 / 1000 * 4 = 35280 bytes. If
    // the size is unchanged, the ring keeps its unplayed bytes across the rebuild.
    if (buffer_.empty() || bytes != bufferByteCount_) {
        bufferByteCount_ = bytes;
        firstValidByteOffset_ = validByteCount_ = 0;
        buffer_.assign(bufferByteCount_, 0);
    }
    return true;
}

// Returns once all bytes are copied or an interruption drops the rest, so it can block for as long
// as the unit takes to make room. The lock is taken anew for each chunk, which lets render() in
// between.
void QELAudioRender::renderBytes(const void* bytes, uint64_t length) {
    if (!outputAudioUnit_ || !bytes || bufferByteCount_ == 0) return;
    auto* src = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        pthread_mutex_lock(&mutex_);
        uint64_t room = bufferByteCount_ - validByteCount_;
        // The unit starts only when the ring is full, so playback begins with a whole bufferTime_
        // in reserve.
        while (room == 0) {
            if (!started_) {
                // With the unit stopped by an interruption nothing would ever empty the ring, so
                // the remaining bytes are given up instead of waiting.
                if (interrupted_) {
                    pthread_mutex_unlock(&mutex_);
                    return;
                }
                pthread_mutex_unlock(&mutex_);
                AudioOutputUnitStart(outputAudioUnit_);
                pthread_mutex_lock(&mutex_);
                started_ = true;
            }
            // The loop checks the flags again after a signal or a second at the latest. If stop()
            // came from another thread meanwhile, the next pass starts the unit again or, when
            // interrupted, leaves.
            const timespec deadline = qelRenderWaitDeadline();
            pthread_cond_timedwait(&cond_, &mutex_, &deadline);
            room = bufferByteCount_ - validByteCount_;
        }
        // A chunk ends at the ring's edge. With a ring of 1000, first 700 and valid 200, writing
        // 500 bytes puts 100 at offset 900, then the other 400 at offset 0.
        const uint64_t at = (firstValidByteOffset_ + validByteCount_) % bufferByteCount_;
        uint64_t count = std::min(length, room);
        count = std::min(count, bufferByteCount_ - at);
        std::memcpy(buffer_.data() + at, src, count);
        src += count;
        length -= count;
        validByteCount_ += count;
        pthread_mutex_unlock(&mutex_);
    }
}

void QELAudioRender::drain() {
    if (!outputAudioUnit_) return;
    pthread_mutex_lock(&mutex_);
    if (validByteCount_ > 0 && !interrupted_) {
        // Lets render() accept less than a full slice; otherwise the tail would stay in the ring
        // behind silence.
        draining_ = true;
        if (!started_) {
            pthread_mutex_unlock(&mutex_);
            AudioOutputUnitStart(outputAudioUnit_);
            pthread_mutex_lock(&mutex_);
            started_ = true;
        }
        // Each pass gives the unit a second to take at least one slice; a
        // unit that stopped taking bytes (stopped, interrupted) ends it.
        uint64_t last = validByteCount_ + 1;
        // With 5000 bytes and slices of 2048 the count falls 5000, 2952, 904, 0. Starting `last`
        // one above the count lets the first pass in.
        while (validByteCount_ > 0 && started_ && !interrupted_ && validByteCount_ < last) {
            last = validByteCount_;
            const timespec deadline = qelRenderWaitDeadline();
            pthread_cond_timedwait(&cond_, &mutex_, &deadline);
        }
        draining_ = false;
    }
    pthread_mutex_unlock(&mutex_);
    stop();
}

OSStatus QELAudioRender::renderCallback(void* self, AudioUnitRenderActionFlags* flags,
                                        const AudioTimeStamp*, UInt32, UInt32,
                                        AudioBufferList* data) {
    return static_cast<QELAudioRender*>(self)->render(flags, data);
}

// Runs on the unit's render thread. A slice is filled completely or is all silence, except while
// draining, when a short rest is padded with zeros.
OSStatus QELAudioRender::render(AudioUnitRenderActionFlags* flags, AudioBufferList* data) {
    if (!data || data->mNumberBuffers == 0) return noErr;
    AudioBuffer& out = data->mBuffers[0];
    const uint64_t requested = out.mDataByteSize;
    auto* dst = static_cast<uint8_t*>(out.mData);
    pthread_mutex_lock(&mutex_);
    const bool partialTail = draining_ && validByteCount_ > 0;
    if (validByteCount_ < requested && !partialTail) {
        // mutex_ is held here, so the list is used directly; analyzers() would lock it a second
        // time. For the same reason an analyzer's flush() must not call back into methods that
        // lock.
        flushAnalyzers();
        setShouldInterceptTiming(true);
        if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        if (dst) std::memset(dst, 0, requested);
        pthread_mutex_unlock(&mutex_);
        return noErr;
    }
    setShouldInterceptTiming(false);
    const uint64_t copied = std::min(requested, validByteCount_);
    // The slice may wrap. With a ring of 1000 and first at 900, a slice of 300 takes 100 bytes
    // from the end and 200 from the start.
    const uint64_t first = std::min(copied, bufferByteCount_ - firstValidByteOffset_);
    std::memcpy(dst, buffer_.data() + firstValidByteOffset_, first);
    std::memcpy(dst + first, buffer_.data(), copied - first);
    const double volume = volume_.load();
    // Scaling treats the bytes as signed 16-bit samples, so the format has to be 16-bit PCM. It
    // works on the copy in the unit's buffer, hence a new volume takes effect from the next slice.
    if (volume != 1.0) {
        const vDSP_Length n = copied / 2;
        std::vector<float> scratch(n);
        const float factor = float(volume);
        auto* samples = reinterpret_cast<int16_t*>(dst);
        vDSP_vflt16(samples, 1, scratch.data(), 1, n);
        vDSP_vsmul(scratch.data(), 1, &factor, scratch.data(), 1, n);
        vDSP_vfix16(scratch.data(), 1, samples, 1, n);
    }
    if (copied < requested) std::memset(dst + copied, 0, requested - copied);
    validByteCount_ -= copied;
    firstValidByteOffset_ = (firstValidByteOffset_ + copied) % bufferByteCount_;
    pthread_mutex_unlock(&mutex_);
    // Wakes whichever of renderBytes() or drain() is waiting for the count to fall.
    pthread_cond_signal(&cond_);
    return noErr;
}

void QELAudioRender::flushAnalyzers() {
    for (const auto& a : analyzers_)
        if (a) a->flush();
}

// Leaves the ring's bytes in place, so a later start goes on where the sound broke off. Analyzers
// are flushed from a copy, without the lock.
void QELAudioRender::stop() {
    for (const auto& a : analyzers())
        if (a) a->flush();
    if (!outputAudioUnit_) return;
    pthread_mutex_lock(&mutex_);
    if (started_) {
        // A callback that is still running needs mutex_, so holding it here could make the stop
        // and the callback wait for each other.
        pthread_mutex_unlock(&mutex_);
        AudioOutputUnitStop(outputAudioUnit_);
        pthread_mutex_lock(&mutex_);
        // No further callback will report silence, so the clock has to be paused here.
        setShouldInterceptTiming(true);
        started_ = false;
    }
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&cond_);
}

// Zeroing the offsets is enough to drop the audio. A seek passes false, because its timing offset
// is computed against the running clock.
void QELAudioRender::flushShouldResetTiming(bool reset) {
    for (const auto& a : analyzers())
        if (a) a->flush();
    if (!outputAudioUnit_) return;
    pthread_mutex_lock(&mutex_);
    firstValidByteOffset_ = validByteCount_ = 0;
    if (reset) resetTiming();
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&cond_);
}

void QELAudioRender::tearDown() {
    if (!outputAudioUnit_) return;
    stop();
    tearDownWithoutStop();
}

// Takes no lock, so it can be called with mutex_ held. The unit should already be stopped, since
// started_ is not touched here.
void QELAudioRender::tearDownWithoutStop() {
    if (!outputAudioUnit_) return;
    AudioUnitUninitialize(outputAudioUnit_);
    AudioComponentInstanceDispose(outputAudioUnit_);
    outputAudioUnit_ = nullptr;
}

// Repeating the same value changes nothing, so render() can call it for each slice. Started at
// tick 100, paused at 300 and resumed at 450, the clock at 600 shows 600 - 100 - 150 = 350 ticks.
void QELAudioRender::setShouldInterceptTiming(bool intercept) {
    // A host clock may read 0 (a test's virtual clock does at its start), so
    // "started" and "paused" are flags of their own beside the stamps.
    const uint64_t now = mach_absolute_time();
    if (!timingStarted_.load()) {
        startedTime_ = now;
        timingStarted_ = true;
    }
    if (intercept && !timingIntercepted_.load()) {
        interruptedTime_ = now;
        timingIntercepted_ = true;
    } else if (!intercept && timingIntercepted_.load()) {
        totalInterruptedInterval_ += now - interruptedTime_.load();
        interruptedTime_ = 0;
        timingIntercepted_ = false;
    }
}

void QELAudioRender::resetTiming() {
    timingStarted_ = false;
    timingIntercepted_ = false;
    startedTime_ = 0;
    interruptedTime_ = 0;
    totalInterruptedInterval_ = 0;
}

uint64_t QELAudioRender::currentTime() const {
    if (!timingStarted_.load()) return 0;
    const uint64_t started = startedTime_.load();
    // While paused the end is frozen at the pause stamp, so the time stands still.
    const uint64_t end = timingIntercepted_.load() ? interruptedTime_.load() : mach_absolute_time();
    const uint64_t total = totalInterruptedInterval_.load();
    // The stamps are read one by one without a lock and may not match; the unsigned subtraction
    // would then wrap to a huge time.
    if (end < started + total) return 0;
    return uint64_t(double(end - started - total) * absoluteTimeConversion() * 1000.0);
}

// Seconds per host tick, worked out once. With numer and denom both 1, a tick is a nanosecond and
// 2,000,000 ticks give 2 ms.
double QELAudioRender::absoluteTimeConversion() {
    static const double conversion = [] {
        mach_timebase_info_data_t info;
        mach_timebase_info(&info);
        return info.denom ? 1e-9 * info.numer / info.denom : 1e-9;
    }();
    return conversion;
}

// Rebuilds the unit with the stored format. started_ is read first because stop() clears it; if
// the rebuild fails, it stays false and there is no unit.
void QELAudioRender::handlePropertyListenerForDefaultOutputDevice() {
    if (!outputAudioUnit_) return;
    pthread_mutex_lock(&mutex_);
    const bool wasStarted = started_;
    pthread_mutex_unlock(&mutex_);
    stop();
    pthread_mutex_lock(&mutex_);
    tearDownWithoutStop();
    setupUnitLocked();
    if (wasStarted && outputAudioUnit_) {
        AudioOutputUnitStart(outputAudioUnit_);
        started_ = true;
    }
    pthread_mutex_unlock(&mutex_);
}

bool QELAudioRender::isInterrupted() const {
    pthread_mutex_lock(&mutex_);
    const bool v = interrupted_;
    pthread_mutex_unlock(&mutex_);
    return v;
}

// The signal makes a blocked renderBytes() or drain() look at the flag at once instead of at its
// deadline.
void QELAudioRender::setInterrupted(bool interrupted) {
    pthread_mutex_lock(&mutex_);
    interrupted_ = interrupted;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&cond_);
}

bool QELAudioRender::isStarted() const {
    pthread_mutex_lock(&mutex_);
    const bool v = started_;
    pthread_mutex_unlock(&mutex_);
    return v;
}

// The copy shares ownership, so its analyzers stay alive for the caller even if the list is
// replaced meanwhile.
QELAudioAnalyzers QELAudioRender::analyzers() const {
    pthread_mutex_lock(&mutex_);
    auto copy = analyzers_;
    pthread_mutex_unlock(&mutex_);
    return copy;
}

void QELAudioRender::setAnalyzers(QELAudioAnalyzers analyzers) {
    pthread_mutex_lock(&mutex_);
    analyzers_ = std::move(analyzers);
    pthread_mutex_unlock(&mutex_);
}
