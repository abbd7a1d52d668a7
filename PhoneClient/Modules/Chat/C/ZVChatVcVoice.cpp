// The chat screen's voice clips: one clip plays at a time, shown on its
// message through the sub-state; holding the voice button records behind
// the recording overlay, and a finished recording goes through the send
// gate like every other message.
#include "Foundation/NSFileManager.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Observation/ObservationController.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELChatRecordProgressHUD.h"
#include "UIKit/UIButton.h"
#include "Vessa/Dispatch/Dispatch.h"

namespace {

// A recording the chat dropped; one already gone is fine.
void deleteRecording(const std::string& path) {
    const auto& files = NSFileManager::defaultManager();
    // The result of the removal is dropped, so a file that cannot be deleted stays on disk and
    // nothing reports it.
    if (files->fileExistsAtPath(path)) (void)files->removeItemAtPath(path);
}

std::string recordingPath(const QELAudioRecorder& recorder) {
    return recorder.filePath() + "/" + recorder.filename();
}

}  // namespace

// Needs the chat bar to exist already; called earlier, it returns without wiring the button.
// Touch-down only starts a recording, and the two callbacks given to the overlay in
// handleRecording end it.
void ZVChatVc::setupVoiceUI() {
    if (!chatBar) return;
    if (auto self = weakFrom(this).lock())
        chatBar->voiceRecordButton()->addTarget(self, &ZVChatVc::handleRecording,
                                                UIControlEvents::TouchDown);
}

// ---- Playing ----

void ZVChatVc::playVoiceMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // A second tap on the clip playing stops it.
    if (player_ && player_->audioFile() == message) {
        stopPlaying();
        return;
    }
    // Stops the previous clip before the new player is made, so its message leaves the playing
    // look and its observer is gone.
    stopPlaying();
    // The queued block holds the message strongly but the screen weakly, so a screen closed in the
    // meantime is not kept alive and no player starts.
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    Dispatch::async([weakSelf, message] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto player = QELAudioPlayer::playerWithAudioFile(message);
        if (!player) return;
        // Stored before play(), because the end-of-clip check below compares this field with the
        // player that finished.
        self->player_ = player;
        if (!self->playerObservation_)
            self->playerObservation_ =
                std::make_shared<kits::ObservationController>(Weak<NSObject>(weakFrom(self.get())));
        // Observing starts before play(), so the first status change already reaches the message.
        // The callback is handed the screen as its observer argument and captures nothing.
        self->playerObservation_->observe(
            player, "status", KVOOptions::New,
            [](const Ref<NSObject>& observer, NSObject& object, const std::string&,
               const KVOChange&) {
                auto screen = std::dynamic_pointer_cast<ZVChatVc>(observer);
                auto* observed = dynamic_cast<QELAudioPlayer*>(&object);
                if (!screen || !observed) return;
                auto clip = std::dynamic_pointer_cast<KBChatBaseMessage>(observed->audioFile());
                if (!clip) return;
                switch (observed->status()) {
                    case QELAudioPlayer::kPlaying:
                        // Puts back the state the clip had before an earlier failure; buffering
                        // alone leaves it marked as failed.
                        screen->forgetPlayFailure(clip);
                        clip->setSubstate(KBChatMessageSubstateVoicePlaying);
                        break;
                    case QELAudioPlayer::kBuffering:
                        clip->setSubstate(KBChatMessageSubstateVoiceLoading);
                        break;
                    case QELAudioPlayer::kError:
                        // The player stays: the next tap on this clip stops it.
                        screen->rememberPlayFailure(clip);
                        clip->setSubstate(KBChatMessageSubstateVoiceFailed);
                        clip->setState(KBChatMessageStateFailed);
                        break;
                    default: {
                        clip->setSubstate(KBChatMessageSubstateOpened);
                        // Not from inside the player's own notification.
                        const Weak<ZVChatVc> weakScreen = screen;
                        // Both references are weak and the player is compared again when the block
                        // runs, so a clip started in between is not stopped by the end of the old
                        // one.
                        const Weak<QELAudioPlayer> finished = weakFrom(observed);
                        Dispatch::async([weakScreen, finished] {
                            auto s = weakScreen.lock();
                            auto f = finished.lock();
                            if (s && f && s->player() == f) s->stopPlaying();
                        });
                        break;
                    }
                }
            });
        player->play();
    });
}

// Keeps the state from before the first failure. If a clip in state A fails, A is stored and the
// clip becomes Failed; a second failure finds the entry and returns, so Failed never replaces A.
// Entries whose message is gone are erased during the scan.
void ZVChatVc::rememberPlayFailure(const Ref<KBChatBaseMessage>& clip) {
    for (auto it = playFailures_.begin(); it != playFailures_.end();) {
        auto held = it->first.lock();
        if (held == clip) return;  // failed before: keep the state it had then
        it = held ? std::next(it) : playFailures_.erase(it);
    }
    playFailures_.emplace_back(clip, clip->state());
}

void ZVChatVc::forgetPlayFailure(const Ref<KBChatBaseMessage>& clip) {
    for (auto it = playFailures_.begin(); it != playFailures_.end(); ++it) {
        if (it->first.lock() != clip) continue;
        // Copied out first, because erasing the entry invalidates the iterator.
        const uint64_t before = it->second;
        playFailures_.erase(it);
        clip->setState(before);
        return;
    }
}

// Takes the player out of the field and ends the observation before calling stop(), so a status
// change caused by stopping does not come back through the observer. Only the sub-state is reset:
// a failed clip keeps its failed state and its stored entry. Does nothing when no clip is playing.
void ZVChatVc::stopPlaying() {
    if (!player_) return;
    auto player = std::move(player_);
    player_.reset();
    if (playerObservation_) playerObservation_->unobserve(player);
    if (auto clip = std::dynamic_pointer_cast<KBChatBaseMessage>(player->audioFile()))
        clip->setSubstate(KBChatMessageSubstateOpened);
    player->stop();
}

// ---- Recording ----

const Ref<QELAudioRecorder>& ZVChatVc::recorder() {
    if (recorder_) return recorder_;
    recorder_ = alloc<QELAudioRecorder>();
    recorder_->setEncoderType(QELAudioRecorder::kMP3);
    recorder_->setMaxSeconds(60);
    // The screen owns the recorder and the recorder owns this block, so a strong capture would
    // keep both alive for good.
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    recorder_->recordFinishBlock = [weakSelf](QELAudioRecorder& recorder) {
        auto self = weakSelf.lock();
        if (!self) return;
        const std::string path = recordingPath(recorder);
        // The flag was set by whichever handler called stopRecording(), and it decides here
        // between deleting and sending.
        if (self->isCancel()) {
            QELChatRecordProgressHUD::dismissWithMessage(kRecordCanceled);
            deleteRecording(path);
        } else {
            LOG_INFO("recorder finish :%s", path.c_str());
            // The overlay's count decides whether the clip is long enough: a reading of exactly 1
            // is too short. The length stored in the message comes from the recorder instead.
            if (QELChatRecordProgressHUD::seconds() > 1) {
                QELChatRecordProgressHUD::dismissWithProgressState(0);
                auto message = KBChatBaseMessage::initWithtype(
                    KBChatMessageTypeVoice, KBChatMessageStateSending, KBChatMessageOwnerSelf);
                message->localaddress = path;
                // If the file cannot be read, the message is still sent on with its local path,
                // only without the bytes.
                if (auto bytes = NSData::dataWithContentsOfFile(path))
                    message->filedata = bytes->vector();
                message->voiceLength = int64_t(recorder.seconds());
                // Voice passes the same gate as every other message.
                self->getsendMessage(message);
                self->scrollBottom(true);
            } else {
                QELChatRecordProgressHUD::dismissWithMessage(kRecordTooShort);
                deleteRecording(path);
            }
        }
        // Cleared once the recording is dealt with, so a cancel does not carry over to the next
        // one.
        if (self->isCancel()) self->setCancel(false);
    };
    recorder_->recordErrorBlock = [](QELAudioRecorder&, const NSError& error) {
        // Copied into a string because the error is only a reference and the block runs later.
        const std::string description = error.localizedDescription;
        Dispatch::ui([description] {
            QELChatRecordProgressHUD::dismissWithProgressState(1);
            LOG_WARNING("recorder error :%s", description.c_str());
        });
    };
    return recorder_;
}

void ZVChatVc::handleRecording() {
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    QELChatRecordProgressHUD::showforSend(
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->hanldeRecordFinished();
        },
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->handleRecordCanceled();
        });
    recorder()->startRecording();
}

void ZVChatVc::hanldeRecordFinished() {
    // Cleared before stopping, so the finish block takes the sending branch.
    if (isCancel_) isCancel_ = false;
    recorder()->stopRecording();
}

void ZVChatVc::handleRecordCanceled() {
    // Set before stopping, so the finish block deletes the file.
    if (!isCancel_) isCancel_ = true;
    recorder()->stopRecording();
}

// Changes only the hint, to "slide up to cancel recording"; the cancel flag is not touched.
void ZVChatVc::handleReleaseRecordState() {
    QELChatRecordProgressHUD::changeSubTitle("上滑取消录音");
}

// The hint becomes "release to cancel recording"; the recording itself goes on until a callback of
// the overlay stops it.
void ZVChatVc::handleCancelRecordState() {
    QELChatRecordProgressHUD::changeSubTitle("松开取消录音");
}

// Ends playback and releases the recorder; a later recorder() call builds a new one with the same
// settings.
void ZVChatVc::clean() {
    stopPlaying();
    player_.reset();
    recorder_.reset();
    isCancel_ = false;
}
