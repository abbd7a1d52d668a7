/*
 * Plays decoded samples by the clock: the position is position_ plus the time since playStartNs_,
 * and a main-loop timer marks the end. flushTo sends the sink the frames that have come due since
 * sentFrames_. Whatever moves the position must keep these three values in step and set them
 * before scheduleEnd, which counts from them. A long clip starts with only its head in pcm_, and
 * adoptWhole swaps in the full samples once the decoding thread delivers them.
 */
#include "AVFoundation/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <thread>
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

// Timer and follower hold the player only weakly, but they would stay registered after it is gone.
AVAudioPlayer::~AVAudioPlayer() {
    cancelEnd();
    unfollowClock();
}

// Clips above twice this size start from a decoded head of this many bytes
// (about a second of a voice clip) while the whole decodes on its own thread.
constexpr size_t kHeadBytes = 16 * 1024;

Ref<AVAudioPlayer> AVAudioPlayer::make(const uint8_t* bytes, size_t size, NSError* error) {
    // The limit is 32,768 bytes: a clip of 30,000 is decoded whole right here, one of 40,000
    // starts from its first 16,384.
    if (size > 2 * kHeadBytes) {
        auto head = platform::audio::decodeAudio(bytes, kHeadBytes);
        if (head.status == noErr && head.pcm.frames() > 0) {
            auto player = alloc<AVAudioPlayer>();
            player->pcm_ = std::make_shared<const platform::audio::PcmBuffer>(std::move(head.pcm));
            player->truncated_ = true;  // until the whole says otherwise
            // A thread of its own that nobody joins: a player released
            // while its clip still decodes never waits for it.
            auto copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
            // The future of a promise doesn't block when it is destroyed, unlike one from
            // std::async, so a player can go away while the thread still works on its own copy of
            // the bytes.
            auto promise = std::make_shared<std::promise<platform::audio::DecodedAudio>>();
            player->whole_ = promise->get_future();
            std::thread([copy, promise] {
                promise->set_value(platform::audio::decodeAudio(copy->data(), copy->size()));
            }).detach();
            return player;
        }
        // A head that does not decode: the whole decides, as for any clip.
    }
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

// Without `wait` this returns at once if the decoding is still running. The future is used up by
// the first successful call, so later calls do nothing.
void AVAudioPlayer::adoptWhole(bool wait) const {
    if (!whole_) return;
    if (!wait && whole_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    auto whole = whole_->get();
    whole_.reset();
    // A whole that fails to decode (over the limits) plays as a clip cut
    // short after its head.
    if (whole.status == noErr && whole.pcm.frames() >= pcm_->frames() &&
        whole.pcm.sampleRate == pcm_->sampleRate && whole.pcm.channels == pcm_->channels) {
        // sentFrames_ and an open stream are measured in the head's frames and format. The swap
        // therefore needs the same rate and channels and at least as many frames; otherwise the
        // head stays and truncated_ remains true.
        pcm_ = std::make_shared<const platform::audio::PcmBuffer>(std::move(whole.pcm));
        truncated_ = whole.truncated;
    }
}

// May give only the head's length, but never blocks, which lets scheduleEnd run while the clip
// still decodes.
double AVAudioPlayer::knownDuration() const {
    adoptWhole(false);
    return pcm_->duration();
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

// Blocks until a long clip is fully decoded, as only then is its length known.
double AVAudioPlayer::duration() const {
    adoptWhole(true);
    return pcm_->duration();
}

// With position_ at 2.0 and 1.5 s gone since playStartNs_, the answer is 3.5. It is capped at the
// duration because the end timer can fire late.
double AVAudioPlayer::currentTime() const {
    if (!playing_) return position_;
    const double at = position_ + double(nowNs() - playStartNs_) / 1e9;
    // Past the decoded head (a jump of the clock), the whole decides.
    adoptWhole(at > pcm_->duration());
    return std::min(at, pcm_->duration());
}

// Half a second at 22,050 Hz is frame 11,025. The clamp keeps flushTo from reading beyond the
// samples.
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
    // Playing from the very end starts over. Testing position_ first avoids duration(), and so the
    // wait for the whole clip, on a start from zero.
    if (position_ > 0 && position_ >= duration()) {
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
    // Read before playing_ is cleared, since a paused player reports the old position_ instead.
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

// The pause sends what was due at the old position; then sentFrames_ jumps along, so skipped
// samples never reach the sink. A seek to 10 s at 8,000 Hz sets it to 80,000.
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

// Samples are interleaved, so frame counts are multiplied by the channels: in stereo, going from
// frame 100 to 150 reads 100 values from index 200 and writes 50 frames. A time already covered
// sends nothing.
void AVAudioPlayer::flushTo(double seconds) {
    adoptWhole(seconds > pcm_->duration());
    const int64_t end = framesAt(seconds);
    if (!stream_ || end <= sentFrames_) return;
    const size_t channels = size_t(pcm_->channels);
    const int16_t* from = pcm_->samples.data() + size_t(sentFrames_) * channels;
    const size_t count = size_t(end - sentFrames_) * channels;
    if (volume_ >= 1.0f) {
        stream_->write(from, size_t(end - sentFrames_));
    } else {
        std::vector<int16_t> scaled(from, from + count);
        // The volume lies between 0 and 1, so the scaled value still fits 16 bits.
        for (auto& s : scaled) s = int16_t(std::lround(s * volume_));
        stream_->write(scaled.data(), size_t(end - sentFrames_));
    }
    sentFrames_ = end;
}

void AVAudioPlayer::scheduleEnd() {
    cancelEnd();
    const double left = std::max(0.0, knownDuration() - position_);
    Weak<AVAudioPlayer> weak = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    // Rounded up so that the timer doesn't fire before the last frame is due. For a long clip this
    // may be just the end of the head; reachedEnd then schedules again.
    endTimer_ = platform::detail::MainLoop::instance().addTimer(
        playStartNs_ + int64_t(std::ceil(left * 1e9)), [weak] {
            if (auto self = weak.lock()) {
                // This timer is spent. Its id is cleared first because reachedEnd may set a new
                // one.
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
    // The end of the head is not the end of the clip: wait for the whole
    // (decoding runs far ahead of playing) and go on to its end.
    if (whole_) {
        const double headEnd = pcm_->duration();
        adoptWhole(true);
        // A longer duration means the whole was adopted. position_ and playStartNs_ stay as they
        // are, so the new timer counts from the same start and playing goes on without a break.
        if (pcm_->duration() > headEnd) {
            scheduleEnd();
            return;
        }
    }
    flushTo(duration());
    // The delegate may release the player: keep it alive through the call.
    auto self = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    // Tested before the loops, so a clip that was cut short reports its error instead of
    // repeating.
    if (truncated_) {
        playing_ = false;
        position_ = 0;
        sentFrames_ = 0;
        closeStream();
        if (auto d = delegate())
            d->audioPlayerDecodeErrorDidOccur(*this, statusError(kAudioFileInvalidFileError));
        return;
    }
    // A value of 2 gives three passes in all. The stream stays open between them, and only the
    // position and the sent count start over.
    if (numberOfLoops_ < 0 || loopsDone_ < numberOfLoops_) {
        ++loopsDone_;
        position_ = 0;
        sentFrames_ = 0;
        playStartNs_ = nowNs();
        scheduleEnd();
        return;
    }
    // The state is reset before the delegate is called, so a delegate that calls play() finds a
    // stopped player at the beginning.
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
    // The follower is registered at most once, and only under a virtual clock.
    if (follower_ || !platform::clock().isVirtual()) return;
    Weak<AVAudioPlayer> weak = std::static_pointer_cast<AVAudioPlayer>(shared_from_this());
    follower_ = platform::addClockFollower({nullptr, [weak](int64_t) {
                                                if (auto self = weak.lock(); self && self->playing_)
                                                    self->flushTo(self->currentTime());
                                            }});
}

void AVAudioPlayer::unfollowClock() {
    // The exchange empties follower_ as it hands out the id, so a repeated call removes nothing
    // twice.
    if (follower_) platform::removeClockFollower(*std::exchange(follower_, std::nullopt));
}
