#pragma once
// The output audio unit (RemoteIO) over the audio sink. `VirtualOutputUnit`
// pulls 1,024-frame slices through the client's render callback, from its
// own render thread at the stream's pace, or one `pump` at a time when a
// test drives it, and writes them to the installed sink. A slice the
// callback flags as silence is written as silence whatever its buffer holds
// (a client that ran dry flags the slice and leaves the buffer alone).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioToolbox/AudioBufferList.h"
#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/CoreAudioTypes.h"

using OSType = uint32_t;
using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitRenderActionFlags = UInt32;

struct AudioComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    UInt32 componentFlags = 0;
    UInt32 componentFlagsMask = 0;
};

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, AudioBufferList* ioData);
struct AURenderCallbackStruct {
    AURenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

inline constexpr OSType kAudioUnitType_Output = fourCC("auou");
inline constexpr OSType kAudioUnitSubType_RemoteIO = fourCC("rioc");
inline constexpr OSType kAudioUnitManufacturer_Apple = fourCC("appl");
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 16;
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;

namespace platform::audio {

class VirtualOutputUnit {
  public:
    static constexpr UInt32 kSliceFrames = 1024;

    VirtualOutputUnit();
    ~VirtualOutputUnit();
    VirtualOutputUnit(const VirtualOutputUnit&) = delete;
    VirtualOutputUnit& operator=(const VirtualOutputUnit&) = delete;

    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, UInt32* ioSize);
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus start();
    OSStatus stop();

    // Test hooks. With manual pumping on, `start` runs no thread and each
    // `pump` renders `slices` slices on the caller's thread; it returns how
    // many were rendered (none while stopped).
    void setManualPump(bool manual);
    int pump(int slices);
    bool isRunning() const;
    // Slices rendered and slices written as silence since the unit started.
    uint64_t renderedSlices() const;
    uint64_t silentSlices() const;

  private:
    bool renderSlice();
    void renderLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex renderMutex_;  // one slice at a time, thread or pump
    AudioStreamBasicDescription format_;
    AURenderCallbackStruct callback_;
    bool initialized_ = false;
    bool running_ = false;
    bool manual_ = false;
    uint64_t rendered_ = 0;
    uint64_t silent_ = 0;
    double sampleTime_ = 0;
    std::unique_ptr<AudioSinkStream> stream_;
    std::vector<int16_t> slice_;
    std::thread thread_;
};

}  // namespace platform::audio

using AudioComponent = struct OpaqueAudioComponent*;
using AudioComponentInstance = platform::audio::VirtualOutputUnit*;
using AudioUnit = AudioComponentInstance;

// The one component here is the output unit: {'auou', 'rioc', 'appl'}; a
// zero field in the description matches anything.
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, UInt32 size);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioSize);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);
