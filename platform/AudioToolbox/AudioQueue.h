#pragma once
// Audio Queue input: buffers of the requested size filled from the capture
// source (AudioToolbox/PcmSource.h) and handed to the callback on the
// queue's own capture thread. With the real clock the thread fills one
// buffer per buffer duration, as a microphone would; under a virtual clock
// nothing is captured until a test pumps the queue or the automation driver
// moves the clock (one buffer per buffer duration it moves; see
// Core/ClockFollowers.h), so recordings are deterministic. Stopping drops
// the buffers not yet delivered.
#include <cstddef>

#include "AudioToolbox/CoreAudioTypes.h"

class NSRunLoop;

struct AudioQueueBuffer {
    UInt32 mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    UInt32 mAudioDataByteSize = 0;
    void* mUserData = nullptr;
    UInt32 mPacketDescriptionCapacity = 0;
    AudioStreamPacketDescription* mPacketDescriptions = nullptr;
    UInt32 mPacketDescriptionCount = 0;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

struct OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;

using AudioQueueInputCallback = void (*)(void* inUserData, AudioQueueRef inAQ,
                                         AudioQueueBufferRef inBuffer,
                                         const AudioTimeStamp* inStartTime,
                                         UInt32 inNumberPacketDescriptions,
                                         const AudioStreamPacketDescription* inPacketDescs);

// Linear PCM, signed 16-bit, packed, one or two channels. `runLoop` must be
// nullptr (the callback runs on the queue's own thread); `flags` must be 0.
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat,
                            AudioQueueInputCallback inCallbackProc, void* inUserData,
                            NSRunLoop* inCallbackRunLoop, const char* inCallbackRunLoopMode,
                            UInt32 inFlags, AudioQueueRef* outAQ);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                  AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer,
                                 UInt32 inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs);
// Fails with kAudioQueueErr_InvalidDevice when no capture source is installed.
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime);
// Both ways drop the buffers not yet delivered: there is no captured audio
// in flight to wait for. Returns once the capture thread has ended (when
// called from the capture thread itself, once the callback returns).
OSStatus AudioQueueStop(AudioQueueRef inAQ, bool inImmediate);
// Stops the queue and frees it with its buffers.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, bool inImmediate);

namespace platform::testing {

enum class AudioQueueCall { NewInput, AllocateBuffer, EnqueueBuffer, Start };

// The next call of that kind fails with `status` and changes nothing.
void failNextAudioQueueCall(AudioQueueCall call, OSStatus status = kAudio_ParamError);

// Under a virtual clock: captures `count` buffer periods on the queue's
// capture thread and waits for them. A period with no enqueued buffer is
// lost, as it would be on the phone. Returns the buffers delivered; 0 when
// the queue is not running. Must not be called from the callback.
size_t pumpAudioQueue(AudioQueueRef queue, size_t count);

}  // namespace platform::testing
