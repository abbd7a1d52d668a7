#include "AVFoundation/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/AudioSniffer.h"
#include "Core/Clock.h"
#include "Core/ClockFollowers.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace {

int64_t nowNs() {
    return platform::clock().monotonicNs();
}

NSError statusError(OSStatus status) {
    return NSError::make(NSOSStatusErrorDomain, status);
}

}  // namespace

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
    cancelEnd();
    unfollowClock();
}

Ref<AVAudioPlayer> AVAudioPlayer::make(const uint8_t* bytes, size_t size, NSError* error) {
    auto decoded = platform::audio::decodeAudio(bytes, size);
    if (decoded.status != noErr) {
        setError(error, statusError(decoded.status));
        return nullptr;
    }
    auto player = alloc<AVAudioPlayer>();
    player->pcm_ = std::make_shared<const platform::audio::PcmBuffer>(std::move(decoded.pcm));
    player->truncated_ = decoded.truncated;
    return player;
}

Ref<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const NSURL& url, NSError* error) {
    auto data = NSData::dataWithContentsOfFile(url.path());
    if (!data) {
        setError(error, statusError(kAudioFileUnspecifiedError));
        return nullptr;
    }
    auto player = make(data->bytes(), data->length(), error);
    if (player) player->url_ = url;
    return player;
}

Ref<AVAudioPlayer> AVAudioPlayer::initWithData(const NSData& data, NSError* error) {
    auto player = make(data.bytes(), data.length(), error);
    if (player) player->data_ = data;
    return player;
}

double AVAudioPlayer::duration() const {
    return pcm_->duration();
}

double AVAudioPlayer::currentTime() const {
    if (!playing_) return position_;
    return std::min(position_ + double(nowNs() - playStartNs_) / 1e9, duration());
}

int64_t AVAudioPlayer::framesAt(double seconds) const {
    return std::clamp<int64_t>(std::llround(seconds * pcm_->sampleRate), 0,
                               int64_t(pcm_->frames()));
}

bool AVAudioPlayer::prepareToPlay() {
    if (!stream_) stream_ = platform::audio::audioSink()->open(pcm_->sampleRate, pcm_->channels);
    return stream_ != nullptr;
}

bool AVAudioPlayer::play() {
    if (playing_) return true;
    if (!prepareToPlay()) return false;
    if (position_ >= duration()) {
        position_ = 0;
        sentFrames_ = 0;
    }
    playing_ = true;
    playStartNs_ = nowNs();
    scheduleEnd();
    followClock();
    return true;
}

void AVAudioPlayer::pause() {
    if (!playing_) return;
    const double at = currentTime();
    flushTo(at);
    cancelEnd();
    unfollowClock();
    position_ = at;
    playing_ = false;
}

void AVAudioPlayer::stop() {
    pause();
    loopsDone_ = 0;
    closeStream();
}

void AVAudioPlayer::setCurrentTime(double seconds) {
    const bool wasPlaying = playing_;
    pause();
    position_ = std::clamp(seconds, 0.0, duration());
    sentFrames_ = framesAt(position_);
    if (wasPlaying) {
        playing_ = true;
        playStartNs_ = nowNs();
        scheduleEnd();
        followClock();
    }
}

void AVAudioPlayer::setVolume(float volume) {
    // Samples already due go out at the old volume.
    if (playing_) flushTo(currentTime());
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AVAudioPlayer::flushTo(double seconds) {
    const int64_t end = framesAt(seconds);
    if (!stream_ || end <= sentFrames_) return;
    const size_t channels = size_t(pcm_->channels);
    const int16_t* from = pcm_->samples.data() + size_t(sentFrames_) * channels;
    const size_t count = size_t(end - sentFrames_) * channels;
    if (volume_ >= 1.0f) {
        stream_->write(from, size_t(end - sentFrames_));
    } else {
        std::vector<int16_t> scaled(from, from + count);
        for (auto& s : scaled) s = int16_t(std::lround(s * volume_));
        stream_->write(scaled.data(), size_t(end - sentFrames_));
    }
    sentFrames_ = end;
}

void AVAudioPlayer::scheduleEnd() {
    cancelEnd();
    const double left = std::max(0.0, duration() - position_);
    Weak<AVAudioPlayer> weak = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    endTimer_ = platform::detail::MainLoop::instance().addTimer(
        playStartNs_ + int64_t(std::ceil(left * 1e9)), [weak] {
            if (auto self = weak.lock()) {
                self->endTimer_.reset();
                self->reachedEnd();
            }
        });
}

void AVAudioPlayer::cancelEnd() {
    if (endTimer_) platform::detail::MainLoop::instance().cancelTimer(*endTimer_);
    endTimer_.reset();
}

void AVAudioPlayer::reachedEnd() {
    if (!playing_) return;
    flushTo(duration());
    // The delegate may release the player: keep it alive through the call.
    auto self = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    if (truncated_) {
        playing_ = false;
        position_ = 0;
        sentFrames_ = 0;
        closeStream();
        if (auto d = delegate())
            d->audioPlayerDecodeErrorDidOccur(*this, statusError(kAudioFileInvalidFileError));
        return;
    }
    if (numberOfLoops_ < 0 || loopsDone_ < numberOfLoops_) {
        ++loopsDone_;
        position_ = 0;
        sentFrames_ = 0;
        playStartNs_ = nowNs();
        scheduleEnd();
        return;
    }
    playing_ = false;
    position_ = 0;
    sentFrames_ = 0;
    loopsDone_ = 0;
    closeStream();
    if (auto d = delegate()) d->audioPlayerDidFinishPlaying(*this, true);
}

void AVAudioPlayer::closeStream() {
    unfollowClock();
    stream_.reset();
}

void AVAudioPlayer::followClock() {
    if (follower_ || !platform::clock().isVirtual()) return;
    Weak<AVAudioPlayer> weak = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    follower_ = platform::addClockFollower({nullptr, [weak](int64_t) {
                                                if (auto self = weak.lock(); self && self->playing_)
                                                    self->flushTo(self->currentTime());
                                            }});
}

void AVAudioPlayer::unfollowClock() {
    if (follower_) platform::removeClockFollower(*std::exchange(follower_, std::nullopt));
}
