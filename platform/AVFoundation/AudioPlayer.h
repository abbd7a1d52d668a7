#pragma once
// AVAudioPlayer: plays one clip from a file or from bytes, decoded by
// content (a voice clip named ".wav" that holds MP3 plays as MP3). A short
// clip is decoded whole when the player is made; of a longer one only its
// first seconds are, and the rest is decoded on a thread of its own while
// it plays, so play starts at once (the duration waits for the whole). Playing moves with the
// clock: the samples reach the audio sink as time passes, and the delegate hears of the end once
// the decoded duration has passed — of a decode error instead when the clip was cut short, at the
// point where it breaks. Delegate calls arrive on the main thread; the player is used from the main
// thread.
#include <cstdint>
#include <future>
#include <memory>
#include <optional>

#include "AudioToolbox/DecodedAudio.h"
#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

namespace platform::audio {
class AudioSinkStream;
}

class AVAudioPlayer;

class AVAudioPlayerDelegate {
  public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) {}
    virtual void audioPlayerDecodeErrorDidOccur(AVAudioPlayer& player, const NSError& error) {}
};

class AVAudioPlayer : public NSObject {
    PF_CLASS(AVAudioPlayer, NSObject)

  public:
    AVAudioPlayer();
    ~AVAudioPlayer() override;

    // nullptr, with `error` set (NSOSStatusErrorDomain, 'typ?' for content
    // no decoder knows), when the clip cannot be played.
    static Ref<AVAudioPlayer> initWithContentsOfURL(const NSURL& url, NSError* error = nullptr);
    static Ref<AVAudioPlayer> initWithData(const NSData& data, NSError* error = nullptr);

    bool prepareToPlay();
    bool play();
    void pause();
    // Ends playing; the position stays where it was.
    void stop();
    bool isPlaying() const { return playing_; }

    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    // 0…1, applied to the samples sent to the sink.
    float volume() const { return volume_; }
    void setVolume(float volume);
    // Extra plays after the first; negative loops until stopped.
    long numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(long loops) { numberOfLoops_ = loops; }

    const std::optional<NSURL>& url() const { return url_; }
    std::optional<NSData> data() const { return data_; }

    Ref<AVAudioPlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<AVAudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

  private:
    static Ref<AVAudioPlayer> make(const uint8_t* bytes, size_t size, NSError* error);
    // Takes the whole clip's samples once its decoding ended; `wait` waits
    // for that. The samples decoded first are the start of the whole.
    void adoptWhole(bool wait) const;
    double knownDuration() const;
    int64_t framesAt(double seconds) const;
    // Sends the samples up to `seconds` not yet sent to the sink.
    void flushTo(double seconds);
    void scheduleEnd();
    void cancelEnd();
    void reachedEnd();
    void closeStream();
    // Under a virtual clock: samples reach the sink as the automation driver
    // moves the clock, not only at a pause or the end.
    void followClock();
    void unfollowClock();

    mutable std::shared_ptr<const platform::audio::PcmBuffer> pcm_;
    mutable bool truncated_ = false;
    mutable std::optional<std::future<platform::audio::DecodedAudio>> whole_;
    std::optional<NSURL> url_;
    std::optional<NSData> data_;
    Weak<AVAudioPlayerDelegate> delegate_;
    std::unique_ptr<platform::audio::AudioSinkStream> stream_;
    bool playing_ = false;
    double position_ = 0;      // seconds, at playStartNs_ while playing
    int64_t playStartNs_ = 0;  // monotonic clock
    int64_t sentFrames_ = 0;   // frames of this pass already in the sink
    std::optional<uint64_t> endTimer_;
    float volume_ = 1;
    long numberOfLoops_ = 0;
    long loopsDone_ = 0;
    std::optional<uint64_t> follower_;
};
