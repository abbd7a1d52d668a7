#include "PhoneClient/Modules/Chat/M/Send/KBChatSendServer.h"

#include <any>
#include <atomic>
#include <cstdio>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Send/KBChatMessagePutReuqest.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Result/VSAResult.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

constexpr double kSendFailureDelay = 0.5;

void markFailed(KBChatBaseMessage& message) {
    message.setState(KBChatMessageStateFailed);
    message.setSubstate(KBChatMessageSubstateSendFailed);
}

void markSent(KBChatBaseMessage& message) {
    message.setState(KBChatMessageStateDone);
    message.setSubstate(KBChatMessageSubstateSent);
}

// The reply record when the result holds one whose "s" is "1".
template <class T>
Ref<T> acceptedReply(const Ref<VSAResult>& result) {
    if (!result || result->error()) return nullptr;
    const auto* object = std::any_cast<Ref<NSObject>>(&result->value());
    if (!object) return nullptr;
    auto reply = std::dynamic_pointer_cast<T>(*object);
    return reply && reply->s == "1" ? reply : nullptr;
}

// Rides along with an upload's completion. When every copy of the
// completion is gone without it having run (the upload was cancelled, or
// dropped with its transport), the message is marked failed on the main
// thread instead of staying in the sending state.
class UploadWatch {
  public:
    explicit UploadWatch(Ref<KBChatBaseMessage> message)
        : message_(std::move(message)), id_(message_->uuid) {}
    // May run on a transport thread: it reads nothing of the message.
    ~UploadWatch() {
        if (finished_.load()) return;
        LOG_WARNING("upload of message %s ended without a reply", id_.c_str());
        Dispatch::ui([message = message_] { markFailed(*message); });
    }
    UploadWatch(const UploadWatch&) = delete;
    UploadWatch& operator=(const UploadWatch&) = delete;
    void finish() { finished_.store(true); }

  private:
    Ref<KBChatBaseMessage> message_;
    std::string id_;
    std::atomic<bool> finished_{false};
};

std::string uuidFor(const KBChatBaseMessage& message) {
    char time[64];
    std::snprintf(time, sizeof time, "%.0f", message.time);
    return "ios" + message.chatRoom + time;
}

}  // namespace

Ref<KBChatSendServer> KBChatSendServer::initWithRoom(const std::string& room) {
    auto server = alloc<KBChatSendServer>();
    server->chatRoom_ = room;
    LOG_INFO("this is test chatVM init");
    return server;
}

KBChatSendServer::~KBChatSendServer() {
    std::vector<Weak<RXRequestBase>> uploads;
    {
        std::lock_guard lock(mutex_);
        uploads.swap(uploads_);
    }
    // A cancelled upload never completes; its watch marks the message
    // failed.
    for (const auto& weak : uploads) {
        if (auto request = weak.lock()) request->cancel();
    }
}

Weak<KBChatServerDelegate> KBChatSendServer::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void KBChatSendServer::setDelegate(Weak<KBChatServerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void KBChatSendServer::sendMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    const bool media =
        message->type == KBChatMessageTypeImage || message->type == KBChatMessageTypeVoice;
    // Only a missing key means "not uploaded yet"; an empty one is a key.
    if (media && !message->fileKey) {
        sendImageAndVoiceForMessage(message);
    } else {
        sendForMessage(message);
    }
}

void KBChatSendServer::sendForMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    message->uuid = uuidFor(*message);

    JsonValue body;
    if (message->type == KBChatMessageTypeNameCard) {
        body = message->nameCardDic;
    } else if (auto built = message->jsonStr()) {
        body = std::move(*built);
    }
    // A type without a body of its own still goes out with its room and
    // uuid; the server then refuses it and the message shows as failed.
    if (!body.is_object()) body = JsonValue::object();
    body["chatroom"] = chatRoom_;
    body["uuid"] = message->uuid;

    LOG_INFO("do send message to your server here");
    // The completion holds the message, not the service: the outcome is
    // applied even after the chat screen has gone.
    alloc<KBMsgSendReuqest>()->post(body, [message](const Ref<VSAResult>& result) {
        if (acceptedReply<RXJSONResponse>(result)) {
            markSent(*message);
            return;
        }
        LOG_WARNING("message %s was not sent", message->uuid.c_str());
        Dispatch::after(kSendFailureDelay, [message] { markFailed(*message); });
    });
}

void KBChatSendServer::sendImageAndVoiceForMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    JsonValue fields = JsonValue::object();
    if (message->type == KBChatMessageTypeImage) {
        fields = {{"type", "message"}, {"owner", chatRoom_}};
    } else if (message->type == KBChatMessageTypeVoice) {
        fields = {{"type", "audio"}, {"owner", chatRoom_}, {"duration", message->voiceLength}};
    }

    auto request = alloc<KBChatMessagePutReuqest>();
    {
        std::lock_guard lock(mutex_);
        // Forget finished uploads so the list does not grow with the chat.
        std::erase_if(uploads_, [](const Weak<RXRequestBase>& w) { return w.expired(); });
        uploads_.push_back(request);
    }
    Weak<KBChatSendServer> weak = std::static_pointer_cast<KBChatSendServer>(shared_from_this());
    auto watch = std::make_shared<UploadWatch>(message);
    request->upload(NSData(message->filedata), fields,
                    [weak, watch, message](const Ref<VSAResult>& result) {
                        watch->finish();
                        auto reply = acceptedReply<KBPutFileModel>(result);
                        if (!reply) {
                            markFailed(*message);
                            return;
                        }
                        message->fileKey = reply->file_key;
                        if (message->type == KBChatMessageTypeImage) {
                            // The chat cell shows the picture without
                            // downloading it again.
                            JTWebImageManager::sharedManager()->storeImage(
                                nullptr, message->filedata, message->fileKey.value_or(""), true);
                        }
                        if (auto self = weak.lock()) {
                            self->sendForMessage(message);
                        } else {
                            markFailed(*message);
                        }
                    });
}
