#pragma once
// The voice clip player: plays one clip through the system audio player. A
// local clip (host flag "1") plays from its file; any other is fetched
// first, asynchronously (15 s, at most 4 MiB, a 2xx reply only), while
// `status` reads 4. Before its first start the player saves the session's
// category, switches it to playback ducking others and activates it; stop
// restores the category and deactivates the session.
//
// `status` is observable under the key "status". The player is used on the
// main thread, where its status changes and their notifications happen.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <string>

#include "AVFoundation/AudioPlayer.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFile.h"

class AVAudioSession;
class KBChatBaseMessage;
class QELAudioClipDownload;
class QELAudioDecoder;
class QELAudioFileProvider;
class QELAudioPlaybackItem;
class QELAudioAnalyzer;

class QELAudioPlayer : public NSObject, public AVAudioPlayerDelegate {
    PF_CLASS(QELAudioPlayer, NSObject)

  public:
    enum Status : uint64_t {
        kPlaying = 0,
        kPaused = 1,
        kIdle = 2,
        kFinished = 3,
        kBuffering = 4,
        kError = 5,
    };
    static constexpr double kDownloadTimeout = 15;
    static constexpr size_t kMaxDownloadBytes = 4 * 1024 * 1024;

    // `object` is what audioFile() gives back; `file` is how it is played.
    QELAudioPlayer(Ref<NSObject> object, std::shared_ptr<QELAudioFile> file);
    ~QELAudioPlayer() override;

    // A player of a chat voice message; audioFile() is the message itself.
    static Ref<QELAudioPlayer> playerWithAudioFile(const Ref<KBChatBaseMessage>& message);
    static Ref<QELAudioPlayer> playerWithAudioFile(Ref<NSObject> object,
                                                   std::shared_ptr<QELAudioFile> file);

    const Ref<NSObject>& audioFile() const { return audioFileObject_; }
    const QELAudioFile& audioFileInterface() const { return *audioFile_; }
    const std::shared_ptr<QELAudioFile>& audioFileInterfacePointer() const { return audioFile_; }
    std::optional<NSURL> url() const { return audioFile_->audioFileURL(); }

    uint64_t status() const { return status_.load(); }
    // Also used by the streaming engine, from its own thread.
    void setStatus(uint64_t status);

    // Starts the clip from its beginning (also after pause).
    void play();
    void pause();
    void stop() { stopPlaying(); }

    void startPlayingWithPath(const std::optional<NSURL>& url);
    void checkAvailabilityWithFile(const std::optional<NSURL>& url,
                                   std::function<void(const NSError*)> callback);
    void stopPlaying();
    void stopCurrentPlaying();

    bool isPlaySessionActive() const { return isPlaySessionActive_; }
    bool isPlaying() const { return isPlaying_; }
    const Ref<AVAudioPlayer>& audioPlayer() const { return audioPlayer_; }
    const std::string& previousCategory() const { return previousCategory_; }

    std::any valueForKey(const std::string& key) const override;

    // ---- The streaming engine's fields. The engine's run loop writes them
    // (and `status`) from its own thread when this player is its current
    // player; the clip's own play, pause and stop never touch them.
    std::optional<NSError> error() const;
    void setError(std::optional<NSError> error);
    double duration() const { return duration_.load(); }
    void setDuration(double seconds) { duration_ = seconds; }
    int64_t timingOffset() const { return timingOffset_.load(); }
    void setTimingOffset(int64_t milliseconds) { timingOffset_ = milliseconds; }
    Ref<QELAudioFileProvider> fileProvider() const;
    void setFileProvider(Ref<QELAudioFileProvider> provider);
    Ref<QELAudioPlaybackItem> playbackItem() const;
    void setPlaybackItem(Ref<QELAudioPlaybackItem> item);
    Ref<QELAudioDecoder> decoder() const;
    void setDecoder(Ref<QELAudioDecoder> decoder);
    double bufferingRatio() const { return bufferingRatio_.load(); }
    void setBufferingRatio(double ratio) { bufferingRatio_ = ratio; }
    bool isPausedByInterruption() const { return pausedByInterruption_.load(); }
    void setPausedByInterruption(bool paused) { pausedByInterruption_ = paused; }

    // Forwarders to the engine. Each one that asks the shared run loop
    // creates it (and its thread) on first use.
    double currentTime() const;
    void setCurrentTime(double seconds);
    double volume() const { return classVolume(); }
    void setVolume(double volume) { setClassVolume(volume); }
    std::vector<std::shared_ptr<QELAudioAnalyzer>> analyzers() const { return classAnalyzers(); }
    void setAnalyzers(std::vector<std::shared_ptr<QELAudioAnalyzer>> analyzers) {
        setClassAnalyzers(std::move(analyzers));
    }
    static double classVolume();
    static void setClassVolume(double volume);
    static std::vector<std::shared_ptr<QELAudioAnalyzer>> classAnalyzers();
    static void setClassAnalyzers(std::vector<std::shared_ptr<QELAudioAnalyzer>> analyzers);
    std::string cachedPath() const;
    std::optional<NSURL> cachedURL() const;
    std::string sha256() const;
    uint64_t expectedLength() const;
    uint64_t receivedLength() const;
    uint64_t downloadSpeed() const;
    static void setHintWithAudioFile(const std::shared_ptr<QELAudioFile>& audioFile);

    // AVAudioPlayerDelegate
    void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(AVAudioPlayer& player, const NSError& error) override;

  private:
    void stopPlayingNow();
    void stopCurrentPlayingNow();
    void cancelDownload();
    // Makes and starts the system player; completes the start.
    void playPlayer(Ref<AVAudioPlayer> player, const NSError& error,
                    const std::function<void(const NSError*)>& callback);

    Ref<NSObject> audioFileObject_;
    std::shared_ptr<QELAudioFile> audioFile_;
    std::atomic<uint64_t> status_{kIdle};
    bool isPlaySessionActive_ = false;
    bool isPlaying_ = false;
    Ref<AVAudioSession> audioSession_;
    Ref<AVAudioPlayer> audioPlayer_;
    std::string previousCategory_;
    Ref<QELAudioClipDownload> download_;

    mutable std::mutex engineMutex_;  // the engine's object fields and error
    std::optional<NSError> error_;
    std::atomic<double> duration_{0};
    std::atomic<int64_t> timingOffset_{0};
    Ref<QELAudioFileProvider> fileProvider_;
    Ref<QELAudioPlaybackItem> playbackItem_;
    Ref<QELAudioDecoder> decoder_;
    std::atomic<double> bufferingRatio_{0};
    std::atomic<bool> pausedByInterruption_{false};
};
