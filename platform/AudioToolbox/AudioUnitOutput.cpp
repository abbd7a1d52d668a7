/*
 * Plays audio without a device: it pulls slices of 16-bit PCM from the client's render callback
 * and writes them to a stream of the installed sink. The C functions at the end forward to one
 * VirtualOutputUnit per instance, which must be initialized before it is started. Slices come from
 * the unit's own thread at about real-time pace, or from pump() in manual mode. renderMutex_ is
 * held for a whole slice and mutex_ only briefly for the settings and counters; where both are
 * needed, renderMutex_ is taken first.
 */
#include "AudioToolbox/AudioUnitOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>

struct OpaqueAudioComponent {
    AudioComponentDescription desc;
};

namespace {

// The process has one output component; its description never changes.
OpaqueAudioComponent& outputComponent() {
    static OpaqueAudioComponent component{
        {kAudioUnitType_Output, kAudioUnitSubType_RemoteIO, kAudioUnitManufacturer_Apple, 0, 0}};
    return component;
}

// Zero in a search description is a wildcard for that field.
bool matches(OSType want, OSType have) {
    return want == 0 || want == have;
}

// Accepts packed mono or stereo only, so mBytesPerFrame must be 2 or 4. renderSlice() sizes its
// buffer from the channel count alone and depends on this.
bool supported(const AudioStreamBasicDescription& d) {
    return d.mFormatID == kAudioFormatLinearPCM && d.mBitsPerChannel == 16 &&
           (d.mFormatFlags & kLinearPCMFormatFlagIsSignedInteger) &&
           !(d.mFormatFlags & (kLinearPCMFormatFlagIsFloat | kLinearPCMFormatFlagIsBigEndian)) &&
           (d.mChannelsPerFrame == 1 || d.mChannelsPerFrame == 2) &&
           d.mBytesPerFrame == 2 * d.mChannelsPerFrame && d.mSampleRate >= 8000 &&
           d.mSampleRate <= 192000;
}

}  // namespace

namespace platform::audio {

VirtualOutputUnit::VirtualOutputUnit() {
    format_.mSampleRate = 44100;
    format_.mFormatID = kAudioFormatLinearPCM;
    format_.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    format_.mFramesPerPacket = 1;
    format_.mChannelsPerFrame = 2;
    format_.mBitsPerChannel = 16;
    // One packet is one frame of two 16-bit samples, hence 4 bytes.
    format_.mBytesPerFrame = format_.mBytesPerPacket = 4;
}

// The thread uses this object, so it has to end before the members go.
VirtualOutputUnit::~VirtualOutputUnit() {
    stop();
    if (thread_.joinable()) thread_.join();
}

OSStatus VirtualOutputUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, const void* data, UInt32 size) {
    if (!data || element != 0) return kAudioUnitErr_InvalidParameter;
    std::lock_guard lock(mutex_);
    switch (id) {
        case kAudioUnitProperty_StreamFormat: {
            if (size < sizeof(AudioStreamBasicDescription))
                return kAudioUnitErr_InvalidPropertyValue;
            AudioStreamBasicDescription d;
            // Copied out because the caller's pointer need not be aligned for the struct; format_
            // stays as it was if the check fails.
            std::memcpy(&d, data, sizeof d);
            if (!supported(d)) return kAudioUnitErr_FormatNotSupported;
            // The sink stream was opened at the old rate and channel count.
            if (running_) return kAudioUnitErr_InvalidPropertyValue;
            format_ = d;
            return noErr;
        }
        case kAudioUnitProperty_SetRenderCallback:
            if (size < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
            if (scope == kAudioUnitScope_Output) return kAudioUnitErr_InvalidParameter;
            // renderSlice() copies the callback at the start of each slice, so a new one set
            // during playback takes effect with the next slice.
            std::memcpy(&callback_, data, sizeof callback_);
            return noErr;
        default:
            return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus VirtualOutputUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                                        void* data, UInt32* ioSize) {
    if (!data || !ioSize) return kAudioUnitErr_InvalidParameter;
    std::lock_guard lock(mutex_);
    if (id != kAudioUnitProperty_StreamFormat) return kAudioUnitErr_InvalidProperty;
    // On input the size is the room the caller has; on success it becomes the size written.
    if (*ioSize < sizeof format_) return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(data, &format_, sizeof format_);
    *ioSize = sizeof format_;
    return noErr;
}

OSStatus VirtualOutputUnit::initialize() {
    std::lock_guard lock(mutex_);
    initialized_ = true;
    return noErr;
}

OSStatus VirtualOutputUnit::uninitialize() {
    stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    // Waits for a slice that pump() may be rendering on another thread, since that slice writes to
    // the stream released below.
    std::lock_guard render(renderMutex_);
    std::lock_guard lock(mutex_);
    initialized_ = false;
    // Dropping the stream makes the next start open a new one with the format set by then.
    stream_.reset();
    return noErr;
}

OSStatus VirtualOutputUnit::start() {
    // A thread left from an earlier run (stopped from its own callback).
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        bool stillRunning = false;
        {
            std::lock_guard lock(mutex_);
            stillRunning = running_;
        }
        if (stillRunning) return noErr;
        // Assigning to a std::thread that is still joinable ends the process, so the old thread is
        // joined before a new one is made. With running_ false it is already on its way out.
        thread_.join();
    }
    std::lock_guard render(renderMutex_);
    std::lock_guard lock(mutex_);
    if (!initialized_) return kAudioUnitErr_Uninitialized;
    if (running_) return noErr;
    if (!stream_)
        stream_ = audioSink()->open(int(format_.mSampleRate), int(format_.mChannelsPerFrame));
    running_ = true;
    // The counters cover one run, while sampleTime_ is left alone and carries on.
    rendered_ = 0;
    silent_ = 0;
    // In manual mode no thread is made, and slices are rendered only when pump() is called.
    if (!manual_) thread_ = std::thread([this] { renderLoop(); });
    return noErr;
}

OSStatus VirtualOutputUnit::stop() {
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so renderLoop() cannot check the flag, miss the change and then
        // sleep through the notification.
        running_ = false;
    }
    wake_.notify_all();
    // Stopping from the render callback must not wait for itself; the
    // thread ends after the callback returns and is joined later.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return noErr;
}

// Read when the unit starts; a change during a run does not add or end the thread.
void VirtualOutputUnit::setManualPump(bool manual) {
    std::lock_guard lock(mutex_);
    manual_ = manual;
}

bool VirtualOutputUnit::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

uint64_t VirtualOutputUnit::renderedSlices() const {
    std::lock_guard lock(mutex_);
    return rendered_;
}

uint64_t VirtualOutputUnit::silentSlices() const {
    std::lock_guard lock(mutex_);
    return silent_;
}

// Returns the slices really rendered. It ends early once the unit stops, so if the callback stops
// it during the second of 5 slices, the result is 2.
int VirtualOutputUnit::pump(int slices) {
    int done = 0;
    while (done < slices && renderSlice()) ++done;
    return done;
}

// Renders one slice, or returns false if the unit is not running. mutex_ is released before the
// callback is called, so the callback can stop the unit or ask for its state.
bool VirtualOutputUnit::renderSlice() {
    std::lock_guard render(renderMutex_);
    AURenderCallbackStruct callback;
    UInt32 channels = 0;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || !stream_) return false;
        callback = callback_;
        channels = format_.mChannelsPerFrame;
    }
    const size_t samples = size_t(kSliceFrames) * channels;
    const UInt32 bytes = UInt32(samples * sizeof(int16_t));
    // Cleared each time, so a callback that writes nothing gives silence and not the previous
    // slice.
    slice_.assign(samples, 0);
    AudioBufferList list{};
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {channels, bytes, slice_.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp;
    stamp.mSampleTime = sampleTime_;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    OSStatus status = noErr;
    if (callback.inputProc)
        status =
            callback.inputProc(callback.inputProcRefCon, &flags, &stamp, 0, kSliceFrames, &list);
    else
        flags |= kAudioUnitRenderAction_OutputIsSilence;
    // A failing callback counts as silence, and whatever it had written is wiped.
    const bool silent = status != noErr || (flags & kAudioUnitRenderAction_OutputIsSilence);
    if (silent) {
        std::fill(slice_.begin(), slice_.end(), int16_t(0));
    } else if (list.mBuffers[0].mData && list.mBuffers[0].mData != slice_.data() &&
               list.mBuffers[0].mDataByteSize >= bytes) {
        // The callback pointed the buffer at its own samples.
        std::memcpy(slice_.data(), list.mBuffers[0].mData, bytes);
    }
    // Silent slices are written too, which keeps gaps in the output at their true length.
    stream_->write(slice_.data(), kSliceFrames);
    sampleTime_ += kSliceFrames;
    std::lock_guard lock(mutex_);
    ++rendered_;
    if (silent) ++silent_;
    return true;
}

void VirtualOutputUnit::renderLoop() {
    double rate = 0;
    {
        std::lock_guard lock(mutex_);
        rate = format_.mSampleRate;
    }
    // Worked out once, as the format cannot change while the unit runs. At 44100 Hz a slice lasts
    // kSliceFrames / 44100 seconds.
    const auto period = std::chrono::duration<double>(kSliceFrames / rate);
    for (;;) {
        if (!renderSlice()) return;
        std::unique_lock lock(mutex_);
        // Sleeps for one slice's duration; a stop wakes it early and ends the thread.
        if (wake_.wait_for(lock, period, [this] { return !running_; })) return;
    }
}

}  // namespace platform::audio

AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc) {
    // There is a single component, so a search that goes on after it finds nothing.
    if (after || !desc) return nullptr;
    const auto& have = outputComponent().desc;
    if (!matches(desc->componentType, have.componentType) ||
        !matches(desc->componentSubType, have.componentSubType) ||
        !matches(desc->componentManufacturer, have.componentManufacturer))
        return nullptr;
    return &outputComponent();
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* outInstance) {
    if (!component || !outInstance) return kAudioUnitErr_InvalidParameter;
    *outInstance = new platform::audio::VirtualOutputUnit;
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
    // The destructor stops playback and joins the thread; deleting null does nothing.
    delete instance;
    return noErr;
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, UInt32 size) {
    return unit ? unit->setProperty(id, scope, element, data, size)
                : kAudioUnitErr_InvalidParameter;
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioSize) {
    return unit ? unit->getProperty(id, scope, element, outData, ioSize)
                : kAudioUnitErr_InvalidParameter;
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
    return unit ? unit->initialize() : kAudioUnitErr_InvalidParameter;
}
OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return unit ? unit->uninitialize() : kAudioUnitErr_InvalidParameter;
}
OSStatus AudioOutputUnitStart(AudioUnit unit) {
    return unit ? unit->start() : kAudioUnitErr_InvalidParameter;
}
OSStatus AudioOutputUnitStop(AudioUnit unit) {
    return unit ? unit->stop() : kAudioUnitErr_InvalidParameter;
}
