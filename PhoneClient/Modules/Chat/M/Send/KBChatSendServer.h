#pragma once
// Sends the outgoing messages of one chat room and moves each message's
// state to sent (20/32) or failed (21/31). An image or voice clip without a
// file key is uploaded to the file service first; every message then goes
// out as one message-send call. The message itself comes back later over
// the push socket, matched to the local copy by the uuid set here.
//
// Everything runs on the main thread. A message's outcome is always
// applied, even when the service has gone: a send failure 0.5 s after the
// reply; an upload that fails, is cancelled or outlives its service marks
// the message failed at once, so no message is left sending.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class KBChatBaseMessage;
class KBChatServer;
class RXRequestBase;

// Progress reports of a sender; both optional and never called by the
// senders of this client.
class KBChatServerDelegate {
  public:
    virtual ~KBChatServerDelegate() = default;
    virtual void sendMessage(KBChatServer* /*server*/, const Ref<KBChatBaseMessage>& /*message*/,
                             double /*progress*/) {}
    virtual void receiveMessage(KBChatServer* /*server*/, const Ref<KBChatBaseMessage>& /*message*/,
                                double /*progress*/) {}
};

// What a chat screen's view model sends its messages through.
class KBChatServer {
  public:
    virtual ~KBChatServer() = default;
    virtual void sendMessage(const Ref<KBChatBaseMessage>& message) = 0;
    virtual Weak<KBChatServerDelegate> delegate() const = 0;
    virtual void setDelegate(Weak<KBChatServerDelegate> delegate) = 0;
};

class KBChatSendServer : public NSObject, public KBChatServer {
    PF_CLASS(KBChatSendServer, NSObject)
  public:
    // A service for the chat room `room`.
    static Ref<KBChatSendServer> initWithRoom(const std::string& room);
    // Cancels the uploads still running; their messages become failed.
    ~KBChatSendServer() override;

    const std::string& chatRoom() const { return chatRoom_; }

    // An image (102) or voice clip (103) without a file key is uploaded
    // first; everything else is posted at once.
    void sendMessage(const Ref<KBChatBaseMessage>& message) override;
    // Sets the uuid ("ios" + chat room + time) and posts the body.
    void sendForMessage(const Ref<KBChatBaseMessage>& message);
    // Uploads `filedata`, then posts the message with the new file key.
    void sendImageAndVoiceForMessage(const Ref<KBChatBaseMessage>& message);

    Weak<KBChatServerDelegate> delegate() const override;
    void setDelegate(Weak<KBChatServerDelegate> delegate) override;

  private:
    std::string chatRoom_;
    mutable std::mutex mutex_;  // guards delegate_ and uploads_
    Weak<KBChatServerDelegate> delegate_;
    std::vector<Weak<RXRequestBase>> uploads_;  // started, maybe still running
};
