#pragma once
// The client's one push connection to the service host. The server pushes
// chat messages, recalls and server notices as JSON text frames; the client
// only sends heartbeat pings. KBMessage keeps the connection alive (30 s
// heartbeat), reconnects with a doubling delay after a failure or a close by
// the server, waits for the network while the device is offline, turns
// server notices into notifications and hands every other frame to the
// frame handler, which stores and converts it and then calls
// deliverToReceivers.
//
// Everything runs on the main thread: socket events arrive on the main
// queue, the timers live on the main run loop, the delayed reconnect is
// queued on the main queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

class NSTimer;

namespace kits {
class WebSocketClient;
enum class WebSocketReadyState : int;
}  // namespace kits

// Registry keys.
inline constexpr const char* kKBMSGConversationTypeSingle = "kKBMSGConversationTypeSingle";
inline constexpr const char* kKBMSGConversationTypeGroup = "kKBMSGConversationTypeGroup";
inline constexpr const char* kKBMSGConversationTypeAll = "kKBMSGConversationTypeAll";

// Notifications posted for server notices.
inline constexpr const char* kChangeGroup = "kChangeGroup";
inline constexpr const char* kFriendUpdated = "kFriendUpdated";
inline constexpr const char* kOutLongfreeze = "kOutLongfreeze";

// A receiver of pushed messages: the open chat screen or the chats tab.
class KBMSGMessageDelegate {
  public:
    virtual ~KBMSGMessageDelegate() = default;
    // The display message, or nullptr (a hidden type, or a recall of a
    // message that is not stored). Receivers are called either way.
    virtual void onReceiveMessage(const Ref<NSObject>& message) = 0;
};

// What the registry keeps of the conversation a chat screen registers with.
struct KBMSGRegisteredConversation {
    int64_t conversationType = 0;  // 1 one-to-one, else group
    std::string chatroom;
};

class KBMessage : public NSObject {
    PF_CLASS(KBMessage, NSObject)

  public:
    // Steps 3 to 8 of handling a pushed frame (store, convert, sound, notice
    // codes), installed by the store side; it ends by calling
    // deliverToReceivers(chatroom, displayMessage). Called on the main thread
    // with the frame text and its parsed JSON object, for every frame that
    // is not a server notice. Without a handler such frames are only logged.
    using FrameHandler = std::function<void(const std::string& text, const JsonValue& frame)>;

    static constexpr double kHeartBeatInterval = 30;
    static constexpr double kNetworkTestingInterval = 1;
    static constexpr double kMaxReConnectTime = 1024;
    // How long a socket may stay connecting before a heartbeat tick replaces it.
    static constexpr double kConnectTimeout = 15;
    // The upgrade's answer when the service does not know the token.
    static constexpr int64_t kUnauthorized = 401;

    static Ref<KBMessage> shared();
    // Stores the URL in the singleton and returns it; does not connect.
    static Ref<KBMessage> setupKBMessageForChannel(const std::string& urlString);
    // The keys of the registry that still hold a live receiver.
    static std::vector<std::string> allRegistereDelegate();

    // The socket URL for an API host ("scheme://host[:port]") and a session
    // token: "ws://host/ws/v3?token=…", or wss when the API host is https so
    // the token never travels in the clear.
    static std::string channelURL(const std::string& apiHost, const std::string& token);
    // The token a channel URL carries ("" without one).
    static std::string tokenOfChannel(const std::string& urlString);
    // The heartbeat payload for a Unix time in seconds: the last five digits
    // of the whole seconds.
    static std::string pingPayloadForTime(double unixSeconds);

    KBMessage();
    ~KBMessage() override;

    // With a URL and no socket: makes a socket, receives its events and
    // opens it. Otherwise nothing.
    void connectServer();
    // The receiver is held weakly: once it has gone it is no longer called.
    // A chat screen passes its conversation; the chats tab passes none.
    void addDelegate(const std::shared_ptr<KBMSGMessageDelegate>& receiver,
                     std::optional<KBMSGRegisteredConversation> conversation);
    // Close by the client: drops the socket, stops both timers and any
    // reconnect still waiting.
    void webSocketClose();
    // Close, then connect again after the back-off delay.
    void reConnectServer();

    void initHeartBeat();
    void destoryHeartBeat();
    void senderheartBeat();
    void sendPing();
    void sendDataToServer();

    void noNetWorkStartTestingTimer();
    void destoryNetWorkStartTesting();
    void noNetWorkStartTesting();

    // Handles one pushed text frame (as the socket does on receipt).
    void didReceiveMessage(const std::string& text);
    // Step 9 of handling a frame: chat screens showing `chatroom` and the
    // chats tab get the display message.
    void deliverToReceivers(const std::string& chatroom, const Ref<NSObject>& message);
    void setFrameHandler(FrameHandler handler);

    // Shows a server notice text in the top banner. The banner is a widget
    // above this layer: the toolkit installs the hook at start-up; without
    // it the text is only logged.
    using BannerHook = std::function<void(const std::string& text)>;
    static void setBannerHook(BannerHook hook);
    void cofigHUDText(const std::string& text);

    const std::string& urlString() const { return urlString_; }
    std::shared_ptr<kits::WebSocketClient> webScoket() const { return webScoket_; }
    // 0 connecting or no socket, 1 open, 2 closing, 3 closed.
    int readyState() const;
    double reConnectTime() const { return reConnectTime_; }
    bool isActiveClose() const { return isActiveClose_; }
    bool isConnect() const { return isConnect_; }
    int64_t socketStatus() const { return socketStatus_; }
    bool hasHeartBeatTimer() const { return headerBeatTimer_ != nullptr; }
    bool hasNetworkTestingTimer() const { return networkTestingTimer_ != nullptr; }

    class SocketEvents;

  private:
    friend class SocketEvents;
    struct Entry {
        std::weak_ptr<KBMSGMessageDelegate> receiver;
        std::optional<KBMSGRegisteredConversation> conversation;
    };

    static bool isReachable();
    void pruneRegistry();
    void onOpen(const kits::WebSocketClient* socket);
    // `refusedStatus`: the HTTP status of a refused upgrade, else 0.
    void onFail(const kits::WebSocketClient* socket, const std::string& description,
                int64_t refusedStatus);
    // A 401 on the upgrade. True when it ended the session (the socket
    // stays closed); false when the session's token had been replaced and
    // the channel now carries the new one, to be opened as after any
    // failure.
    bool onTokenRefused();
    void onClose(const kits::WebSocketClient* socket, int64_t code, const std::string& reason,
                 bool wasClean);
    void onPong(const kits::WebSocketClient* socket, const std::string& payload);
    bool isCurrent(const kits::WebSocketClient* socket) const;
    void scheduleReconnect(double delay);

    std::string urlString_;
    std::shared_ptr<kits::WebSocketClient> webScoket_;
    std::shared_ptr<SocketEvents> events_;
    Ref<NSTimer> headerBeatTimer_;
    Ref<NSTimer> networkTestingTimer_;
    double reConnectTime_ = 0;
    bool isActiveClose_ = false;
    bool isConnect_ = false;
    int64_t socketStatus_ = 0;
    int64_t connectStartNs_ = 0;
    // Bumped by every close by the client, so a reconnect queued before it
    // never runs after it (a logout must not reconnect with the old token).
    uint64_t reconnectGeneration_ = 0;
    std::map<std::string, Entry> notificationDict_;
    FrameHandler frameHandler_;
};
