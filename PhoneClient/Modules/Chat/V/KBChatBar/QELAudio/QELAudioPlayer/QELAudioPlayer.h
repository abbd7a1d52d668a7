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
#include <string>

#include "AVFoundation/AudioPlayer.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFile.h"

class AVAudioSession;
class KBChatBaseMessage;
class QELAudioClipDownload;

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
};
