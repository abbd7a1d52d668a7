#pragma once
// A chat voice message seen as an audio file. The engine's message record
// knows its URL, host flag and type; this adapter lets a player play it
// without the engine knowing the player's interface.
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFile.h"

class KBChatMessageAudioFile final : public QELAudioFile {
  public:
    explicit KBChatMessageAudioFile(Ref<KBChatBaseMessage> message)
        : message_(std::move(message)) {}

    std::optional<NSURL> audioFileURL() const override {
        return message_ ? message_->audioFileURL() : std::nullopt;
    }
    std::optional<std::string> audioFileHost() const override {
        if (!message_) return std::nullopt;
        return message_->audioFileHost();
    }
    uint32_t fileTypeID() const override { return message_ ? message_->fileTypeID() : 0; }

    const Ref<KBChatBaseMessage>& message() const { return message_; }

  private:
    Ref<KBChatBaseMessage> message_;
};
