#pragma once
// The renderer of the streaming engine: owns the output unit and a ring
// buffer of `bufferTime` milliseconds of PCM. The run loop's thread writes
// into the ring (blocking while it is full); the unit's render thread takes
// bytes out, applies the volume and reports silence when the ring runs dry.
// It also keeps the playback clock, which runs only while sound comes out.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioToolbox/AudioUnitOutput.h"
#include "Core/NSObject.h"

// An object told to forget what it measured whenever the stream breaks.
class QELAudioAnalyzer {
  public:
    virtual ~QELAudioAnalyzer() = default;
    virtual void flush() = 0;
};
using QELAudioAnalyzers = std::vector<std::shared_ptr<QELAudioAnalyzer>>;

class QELAudioRender : public NSObject {
    PF_CLASS(QELAudioRender, NSObject)

  public:
    explicit QELAudioRender(uint64_t bufferTime);
    ~QELAudioRender() override;
    static Ref<QELAudioRender> rendererWithBufferTime(uint64_t bufferTime);

    bool setupWithAudioStreamDescription(const AudioStreamBasicDescription& format);
    void renderBytes(const void* bytes, uint64_t length);
    // At the end of a stream: starts the unit when the ring never filled,
    // lets the unit play out what the ring holds (the last partial slice
    // too), then stops it. Returns early when interrupted or torn down.
    void drain();
    void stop();
    void flush() { flushShouldResetTiming(true); }
    void flushShouldResetTiming(bool reset);
    void tearDown();
    void tearDownWithoutStop();

    void setShouldInterceptTiming(bool intercept);
    void resetTiming();
    uint64_t currentTime() const;  // milliseconds
    static double absoluteTimeConversion();

    void handlePropertyListenerForDefaultOutputDevice();

    double volume() const { return volume_.load(); }
    void setVolume(double volume) { volume_ = volume; }
    bool isInterrupted() const;
    void setInterrupted(bool interrupted);
    bool isStarted() const;
    QELAudioAnalyzers analyzers() const;
    void setAnalyzers(QELAudioAnalyzers analyzers);

    uint64_t bufferTime() const { return bufferTime_; }
    uint64_t bufferByteCount() const { return bufferByteCount_; }
    // The output unit (tests drive its pace and read its counters).
    AudioUnit outputAudioUnit() const { return outputAudioUnit_; }

    static OSStatus renderCallback(void* self, AudioUnitRenderActionFlags* flags,
                                   const AudioTimeStamp* stamp, UInt32 bus, UInt32 frames,
                                   AudioBufferList* data);

  private:
    OSStatus render(AudioUnitRenderActionFlags* flags, AudioBufferList* data);
    void flushAnalyzers();
    bool setupUnitLocked();

    mutable pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    AudioUnit outputAudioUnit_ = nullptr;
    std::vector<uint8_t> buffer_;
    uint64_t bufferByteCount_ = 0;
    uint64_t firstValidByteOffset_ = 0;
    uint64_t validByteCount_ = 0;
    uint64_t bufferTime_;
    bool started_ = false;
    bool draining_ = false;
    QELAudioAnalyzers analyzers_;
    // The clock is written by the render thread and read from anywhere.
    std::atomic<uint64_t> startedTime_{0};
    std::atomic<uint64_t> interruptedTime_{0};
    std::atomic<uint64_t> totalInterruptedInterval_{0};
    std::atomic<bool> timingStarted_{false};
    std::atomic<bool> timingIntercepted_{false};
    std::atomic<double> volume_{1.0};
    AudioStreamBasicDescription outputFormat_;
    bool interrupted_ = false;
};
