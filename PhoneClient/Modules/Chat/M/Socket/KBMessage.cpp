/*
 * Keeps the runtime's push WebSocket connected and hands on what arrives. setupKBMessageForChannel
 * must set the URL before connectServer can open a socket; SocketEvents then reports back to
 * onOpen, onFail, onClose and didReceiveMessage. A lost connection goes through reConnectServer,
 * which closes the old socket and schedules a new one after a growing delay, or, without a
 * network, through a timer that waits for it to return. The current socket pointer and
 * `reconnectGeneration_` keep late events and outdated retries from touching a newer connection.
 * Frames become notifications or go to the frame handler.
 */
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"

#include <cstdio>
#include <mutex>

#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "Kits/HTTPClient/NetworkReachabilityManager.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/WebSocket/WebSocketClient.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Extension/Guards/ArrayGuards.h"
#include "Vessa/Extension/Guards/DictionaryGuards.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "app/Tools/ZVToolsObject.h"

// Receives one socket's events and forwards them to KBMessage with the
// socket's identity, so events of a socket already dropped are ignored.
class KBMessage::SocketEvents : public kits::WebSocketDelegate {
  public:
    // The owner is held weakly, so a socket's events cannot keep the channel alive. The raw socket
    // pointer serves only as an identity to compare and is not dereferenced, so it may outlast the
    // socket.
    SocketEvents(Weak<KBMessage> owner, const kits::WebSocketClient* socket)
        : owner_(std::move(owner)), socket_(socket) {}

    void webSocketDidOpen() override {
        if (auto o = owner_.lock()) o->onOpen(socket_);
    }
    void didFailWithError(const NSError& error) override {
        // Only the domain, code and refusing status: a description may quote
        // the URL, which carries the session token.
        auto o = owner_.lock();
        if (!o) return;
        // Stays 0 unless the server refused the upgrade and the error carries an integer status,
        // so other failures are not taken for a refused token.
        int64_t status = 0;
        if (error.domain == kits::WebSocketErrorDomain &&
            error.code == kits::WebSocketErrorUpgradeRefused && error.userInfo.is_object()) {
            const auto it = error.userInfo.find(kits::WebSocketHTTPStatusCodeKey);
            if (it != error.userInfo.end() && it->is_number_integer()) status = it->get<int64_t>();
        }
        o->onFail(socket_, error.domain + " " + std::to_string(error.code), status);
    }
    void didCloseWithCode(int64_t code, const std::string& reason, bool wasClean) override {
        if (auto o = owner_.lock()) o->onClose(socket_, code, reason, wasClean);
    }
    void didReceiveMessage(const std::string& message) override {
        auto o = owner_.lock();
        // The identity is checked here because KBMessage::didReceiveMessage takes only the text
        // and cannot tell which socket it came from.
        if (o && o->isCurrent(socket_)) o->didReceiveMessage(message);
    }
    void didReceivePong(const NSData& data) override {
        if (auto o = owner_.lock()) o->onPong(socket_, data.toString());
    }

  private:
    Weak<KBMessage> owner_;
    const kits::WebSocketClient* socket_;
};

namespace {

struct SharedMessageChannel {
    std::mutex mutex;
    Ref<KBMessage> channel;
};

// A missing field and one that is not a string both give an empty string, so callers can compare
// the result without checking the type first.
std::string stringField(const JsonValue& object, const char* key) {
    const JsonValue* value = vsa::guarded::objectForKey(object, key);
    if (!value || !value->is_string()) return {};
    return value->get<std::string>();
}

// Ids only: message text and tokens stay out of the log.
std::string frameSummary(const JsonValue& frame) {
    std::string s = "p=" + stringField(frame, "p");
    const JsonValue* id = vsa::guarded::objectForKey(frame, "msg_id");
    if (id && (id->is_string() || id->is_number_integer()))
        s += " msg_id=" +
             (id->is_string() ? id->get<std::string>() : std::to_string(id->get<int64_t>()));
    return s;
}

}  // namespace

Ref<KBMessage> KBMessage::shared() {
    // The slot belongs to the current runtime, so each runtime has its own channel. The mutex
    // covers only the creation and reading of the reference, not later calls on the channel.
    auto& s = platform::Runtime::current().slot<SharedMessageChannel>();
    std::lock_guard lock(s.mutex);
    if (!s.channel) s.channel = alloc<KBMessage>();
    return s.channel;
}

Ref<KBMessage> KBMessage::setupKBMessageForChannel(const std::string& urlString) {
    auto message = shared();
    // Only stores the URL. A socket already open keeps the address it was made with; the new one
    // is used the next time connectServer creates a socket.
    message->urlString_ = urlString;
    return message;
}

std::vector<std::string> KBMessage::allRegistereDelegate() {
    auto message = shared();
    message->pruneRegistry();
    std::vector<std::string> keys;
    for (const auto& [key, entry] : message->notificationDict_) keys.push_back(key);
    return keys;
}

std::string KBMessage::channelURL(const std::string& apiHost, const std::string& token) {
    // The host is whatever follows the last "//", or the whole string when there is none. The
    // token goes at the very end, which tokenOfChannel and the token swap in onTokenRefused rely
    // on.
    const auto sep = apiHost.rfind("//");
    const std::string host = sep == std::string::npos ? apiHost : apiHost.substr(sep + 2);
    std::string scheme = "ws";
    if (equalsIgnoringASCIICase(std::string_view(apiHost).substr(0, 6), "https:")) scheme = "wss";
    return scheme + "://" + host + "/ws/v3?token=" + token;
}

std::string KBMessage::pingPayloadForTime(double unixSeconds) {
    char ms[64];
    std::snprintf(ms, sizeof ms, "%.0f", unixSeconds * 1000.0);
    std::string text = ms;
    // Dropping the last three digits turns milliseconds into whole seconds, and the last five
    // digits of those are kept. For 1700000123.456 the text goes from "1700000123456" to
    // "1700000123" to "00123". Three digits or fewer leave an empty payload.
    text = text.size() > 3 ? text.substr(0, text.size() - 3) : std::string();
    return text.size() > 5 ? text.substr(text.size() - 5) : text;
}

KBMessage::KBMessage() = default;

KBMessage::~KBMessage() {
    // The timers are stopped directly here. The destory methods go through shared_from_this, which
    // no longer works once destruction has begun.
    if (headerBeatTimer_) headerBeatTimer_->invalidate();
    if (networkTestingTimer_) networkTestingTimer_->invalidate();
}

bool KBMessage::isReachable() {
    // A status not determined yet counts as reachable.
    return kits::NetworkReachabilityManager::sharedManager().networkReachabilityStatus() !=
           kits::NetworkReachabilityStatus::NotReachable;
}

int KBMessage::readyState() const {
    // 0 means either a socket still connecting or no socket at all. Callers that must tell these
    // apart also test `webScoket_`.
    return webScoket_ ? static_cast<int>(webScoket_->readyState()) : 0;
}

bool KBMessage::isCurrent(const kits::WebSocketClient* socket) const {
    // A null argument does not match even when there is no current socket, where a plain pointer
    // comparison would.
    return socket != nullptr && webScoket_.get() == socket;
}

void KBMessage::connectServer() {
    // Any socket still held blocks a new one, even a closed one, so a reconnect has to go through
    // webSocketClose first.
    if (urlString_.empty() || webScoket_) return;
    // A new connection is not a close by the client, whatever came before.
    isActiveClose_ = false;
    webScoket_ = std::make_shared<kits::WebSocketClient>(urlString_);
    events_ = std::make_shared<SocketEvents>(
        std::static_pointer_cast<KBMessage>(shared_from_this()), webScoket_.get());
    // The delegate is set and the start time taken before open, so the first event finds a
    // receiver and senderheartBeat measures the connect time of this socket, not of the one
    // before.
    webScoket_->setDelegate(events_);
    connectStartNs_ = platform::clock().monotonicNs();
    webScoket_->open();
}

void KBMessage::addDelegate(const std::shared_ptr<KBMSGMessageDelegate>& receiver,
                            std::optional<KBMSGRegisteredConversation> conversation) {
    if (!receiver) return;
    std::string key = kKBMSGConversationTypeAll;
    // Conversation type 1 is registered as single and any other value as group; without a
    // conversation the receiver is registered for all chats.
    if (conversation)
        key = conversation->conversationType == 1 ? kKBMSGConversationTypeSingle
                                                  : kKBMSGConversationTypeGroup;
    // At most one chat screen at a time.
    notificationDict_.erase(kKBMSGConversationTypeSingle);
    notificationDict_.erase(kKBMSGConversationTypeGroup);
    notificationDict_[key] = Entry{receiver, std::move(conversation)};
}

void KBMessage::pruneRegistry() {
    // The registry holds receivers weakly, so one that is destroyed without unregistering leaves
    // an expired entry, which is dropped here.
    std::erase_if(notificationDict_, [](const auto& kv) { return kv.second.receiver.expired(); });
}

void KBMessage::webSocketClose() {
    // Whatever is pushed from now on is missed until a sync fetches it.
    KBHistoryMarks::connectionChanged(false);
    isActiveClose_ = true;
    isConnect_ = false;
    socketStatus_ = 0;
    // Makes any retry already scheduled give up when its delay ends, so a deliberate close is not
    // undone by an earlier failure.
    ++reconnectGeneration_;
    // The member is emptied before close is called. An event the closing socket sends then fails
    // isCurrent and cannot start another reconnect.
    if (auto socket = std::move(webScoket_)) {
        webScoket_.reset();
        socket->close();
    }
    events_.reset();
    destoryHeartBeat();
    destoryNetWorkStartTesting();
}

void KBMessage::reConnectServer() {
    // Closing comes first because it raises the generation; scheduled the other way round, the new
    // retry would be cancelled at once.
    webSocketClose();
    // Once the delay has grown past the limit no retry is scheduled. The delay goes back to 0, so
    // a later call starts a new series.
    if (reConnectTime_ > kMaxReConnectTime) {
        reConnectTime_ = 0;
        LOG_WARNING("重连次数已用完，停止重连");
        return;
    }
    scheduleReconnect(reConnectTime_);
}

void KBMessage::scheduleReconnect(double delay) {
    const uint64_t generation = reconnectGeneration_;
    Weak<KBMessage> weak = std::static_pointer_cast<KBMessage>(shared_from_this());
    Dispatch::after(delay, [weak, generation] {
        auto self = weak.lock();
        // A different generation means the connection was closed or another retry was scheduled
        // during the delay; this one is then out of date.
        if (!self || self->reconnectGeneration_ != generation) return;
        const int state = self->readyState();
        // A socket that is connecting or open is left alone. The pointer is tested too, because
        // state 0 is also what a missing socket reports.
        if (self->webScoket_ && (state == 0 || state == 1)) return;
        self->connectServer();
        LOG_INFO("重新连接......");
        // Successive delays are 0, 2, 4, 8 seconds and so on. The value grows with each attempt,
        // not with each failure, and onOpen sets it back to 0.
        self->reConnectTime_ = self->reConnectTime_ == 0 ? 2 : self->reConnectTime_ * 2;
    });
}

// --- heartbeat -------------------------------------------------------------

void KBMessage::initHeartBeat() {
    Weak<KBMessage> weak = std::static_pointer_cast<KBMessage>(shared_from_this());
    Dispatch::ui([weak] {
        auto self = weak.lock();
        // The existing timer is checked inside the dispatched block, where it is also set, so
        // repeated calls before the block runs still leave one timer.
        if (!self || self->headerBeatTimer_) return;
        auto timer = NSTimer::timerWithTimeInterval(kHeartBeatInterval, true, [weak] {
            if (auto s = weak.lock()) s->senderheartBeat();
        });
        // The common modes keep the heartbeat firing while the user scrolls, when the run loop
        // leaves its default mode.
        NSRunLoop::currentRunLoop()->addTimer(timer, NSRunLoopCommonModes);
        self->headerBeatTimer_ = timer;
    });
}

void KBMessage::destoryHeartBeat() {
    Weak<KBMessage> weak = std::static_pointer_cast<KBMessage>(shared_from_this());
    Dispatch::ui([weak] {
        auto self = weak.lock();
        if (!self || !self->headerBeatTimer_) return;
        self->headerBeatTimer_->invalidate();
        self->headerBeatTimer_ = nullptr;
    });
}

void KBMessage::senderheartBeat() {
    LOG_DEBUG("senderheartBeat");
    const int state = readyState();
    if (state == 1) {
        sendPing();
    } else if (state == 0) {
        LOG_INFO("正在连接中");
        // A socket still opening is given its connect time before it is replaced.
        const double connectingFor =
            static_cast<double>(platform::clock().monotonicNs() - connectStartNs_) / 1e9;
        // State 0 without a socket falls through to a reconnect. With one, the elapsed time,
        // converted from nanoseconds to seconds, must reach the connect timeout first.
        if (webScoket_ && connectingFor < kConnectTimeout) return;
        reConnectServer();
    } else {
        LOG_INFO("断开，重连");
        reConnectServer();
    }
}

void KBMessage::sendPing() {
    if (!webScoket_) return;
    const std::string payload = pingPayloadForTime(platform::clock().wallSeconds());
    LOG_DEBUG("sendPing heart");
    LOG_DEBUG("截取的值为：%s", payload.c_str());
    // A socket that is not open refuses the ping; the missed answer is what
    // the heartbeat then acts on.
    if (!webScoket_->sendPing(NSData::fromString(payload))) LOG_WARNING("sendPing refused");
    // Each heartbeat also checks the network and the socket state, so a lost network starts the
    // probe even if the socket has reported nothing.
    sendDataToServer();
}

void KBMessage::sendDataToServer() {
    // No message leaves from here; the method only brings the connection back. Without a network
    // it starts the probe, without a socket it connects, and a closing or closed socket (state 2
    // or more) is replaced. One still connecting is left to finish.
    if (!isReachable()) {
        noNetWorkStartTestingTimer();
        return;
    }
    if (!webScoket_) {
        connectServer();
        return;
    }
    const int state = readyState();
    if (state == 0) {
        LOG_INFO("正在连接中，重连后会去自动同步数据");
    } else if (state >= 2) {
        reConnectServer();
    }
}

// --- reachability probe ------------------------------------------------------

void KBMessage::noNetWorkStartTestingTimer() {
    Weak<KBMessage> weak = std::static_pointer_cast<KBMessage>(shared_from_this());
    Dispatch::ui([weak] {
        auto self = weak.lock();
        // At most one probe runs, however many failures ask for it while the network is away.
        if (!self || self->networkTestingTimer_) return;
        auto timer = NSTimer::timerWithTimeInterval(kNetworkTestingInterval, true, [weak] {
            if (auto s = weak.lock()) s->noNetWorkStartTesting();
        });
        NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
        self->networkTestingTimer_ = timer;
    });
}

void KBMessage::destoryNetWorkStartTesting() {
    Weak<KBMessage> weak = std::static_pointer_cast<KBMessage>(shared_from_this());
    Dispatch::ui([weak] {
        auto self = weak.lock();
        if (!self || !self->networkTestingTimer_) return;
        self->networkTestingTimer_->invalidate();
        self->networkTestingTimer_ = nullptr;
    });
}

void KBMessage::noNetWorkStartTesting() {
    // While the network is away the timer simply keeps running. The first tick that finds it back
    // stops the probe and reconnects.
    if (!isReachable()) return;
    destoryNetWorkStartTesting();
    reConnectServer();
}

// --- socket events -------------------------------------------------------------

void KBMessage::onOpen(const kits::WebSocketClient* socket) {
    if (!isCurrent(socket)) return;
    LOG_INFO("已经连接,开启心跳");
    KBHistoryMarks::connectionChanged(true);
    isConnect_ = true;
    socketStatus_ = 1;
    // Only failures in a row count towards giving up.
    reConnectTime_ = 0;
    initHeartBeat();
}

void KBMessage::onFail(const kits::WebSocketClient* socket, const std::string& description,
                       int64_t refusedStatus) {
    if (!isCurrent(socket)) return;
    LOG_WARNING("连接失败 (%s)", description.c_str());
    KBHistoryMarks::connectionChanged(false);
    isConnect_ = false;
    socketStatus_ = 2;
    // True means the session is over and nothing more is to be done. False means the URL now
    // carries the newer token, so the failure goes on to the normal reconnect, which uses it.
    if (refusedStatus == kUnauthorized && onTokenRefused()) return;
    LOG_INFO("连接失败，这里可以实现掉线自动重连，要注意以下几点");
    LOG_INFO("1.判断当前网络环境，如果断网了就不要连了，等待网络到来，在发起重连");
    LOG_INFO("2.判断调用层是否需要连接，不需要的时候不k连接，浪费流量");
    LOG_INFO("3.连接次数限制，如果连接失败了，重试10次左右就可以了");
    if (isReachable())
        reConnectServer();
    else
        noNetWorkStartTestingTimer();
}

void KBMessage::onClose(const kits::WebSocketClient* socket, int64_t code,
                        const std::string& reason, bool wasClean) {
    // A socket dropped by a close by the client reports nothing further.
    if (!isCurrent(socket)) return;
    KBHistoryMarks::connectionChanged(false);
    isConnect_ = false;
    if (isActiveClose_) {
        socketStatus_ = 0;
        return;
    }
    socketStatus_ = 2;
    LOG_INFO("被关闭连接，code:%ld,reason:%s,wasClean:%d", static_cast<long>(code), reason.c_str(),
             wasClean ? 1 : 0);
    // The heartbeat stops with the connection, and onOpen starts it again for the next socket. In
    // between, the retry or the probe is in charge.
    destoryHeartBeat();
    if (isReachable()) {
        LOG_INFO("关闭网络");
        reConnectServer();
    } else {
        noNetWorkStartTestingTimer();
    }
}

bool KBMessage::onTokenRefused() {
    // The current token is compared with the one in the socket's own URL. That shows whether the
    // server refused an outdated token or the one the session still uses.
    const std::string current = RXLogonSingleton::shared()->token().value_or("");
    const std::string sent = tokenOfChannel(urlString_);
    if (!current.empty() && current != sent) {
        // The service replaced the session's token since the socket was set
        // up: the session lives on, the socket opens again with its token.
        LOG_INFO("%s", "推送连接的令牌已更换，用新令牌重连");
        // The token ends the URL, so cutting off its length leaves everything before it: a
        // 4-character token loses the last 4 characters and the new one is appended, whatever its
        // length.
        urlString_ = urlString_.substr(0, urlString_.size() - sent.size()) + current;
        return false;
    }
    // The service no longer knows the session (it ended while the app was
    // closed, or was revoked): retrying with the same token can only be
    // refused again, so the socket stops here and the session ends the way
    // a refused request ends it, once. A session already ended (a refused
    // request came first) has been reported.
    LOG_WARNING("%s", "推送连接的令牌已失效，结束会话");
    // This also cancels any retry already scheduled, which would otherwise present the refused
    // token again. The delay is cleared so that the next session's first retry does not wait.
    webSocketClose();
    reConnectTime_ = 0;
    // While the user's own sign-out is on its way the refusal is its doing:
    // the sign-out's reply ends the session, without the lost-session notice.
    if (!current.empty() && !RXLogonSingleton::shared()->signingOut())
        RXSessionManager::tokenFailure();
    return true;
}

std::string KBMessage::tokenOfChannel(const std::string& urlString) {
    static constexpr std::string_view kTokenQuery = "?token=";
    const auto at = urlString.rfind(kTokenQuery);
    // Takes everything after the last "?token=", the counterpart of channelURL. A URL without that
    // query gives an empty string.
    return at == std::string::npos ? std::string() : urlString.substr(at + kTokenQuery.size());
}

void KBMessage::onPong(const kits::WebSocketClient* socket, const std::string& payload) {
    if (!isCurrent(socket)) return;
    LOG_DEBUG("接受ping 数据  --> %s", payload.c_str());
}

// --- frames --------------------------------------------------------------------

void KBMessage::setFrameHandler(FrameHandler handler) {
    // There is one handler: setting another replaces it, and an empty one leaves frames logged but
    // not delivered.
    frameHandler_ = std::move(handler);
}

void KBMessage::didReceiveMessage(const std::string& text) {
    auto parsed = ZVToolsObject::dictionaryWithJsonString(text);
    if (!parsed || !parsed->is_object()) {
        LOG_WARNING("接收消息 ---- 不是 JSON 对象，已丢弃");
        return;
    }
    const JsonValue& frame = *parsed;
    LOG_DEBUG("接收消息 ---- %s", frameSummary(frame).c_str());

    // Server notices end here as local notifications and do not reach the frame handler. An api
    // not listed below is dropped without a notification.
    if (stringField(frame, "p") == "server_noti") {
        const std::string api = stringField(frame, "api");
        auto center = NSNotificationCenter::defaultCenter();
        if (api == "group_member" || api == "group_info" || api == "group_apply" ||
            api == "addGroupMembers") {
            center->postNotificationName(kChangeGroup);
        } else if (api == "user_freeze") {
            center->postNotificationName(kOutLongfreeze);
        } else if (api == "friend_updated") {
            // The changed friend is the first entry of "d": a "d" that is no
            // list or an empty one is answered by the checked read (with its
            // error entry) and announces nothing.
            const JsonValue* d = vsa::guarded::objectForKey(frame, "d");
            const JsonValue* changed = d ? vsa::guarded::objectAtIndex(*d, 0) : nullptr;
            if (changed) center->postNotificationName(kFriendUpdated, NotificationObject{*changed});
        }
        return;
    }

    if (frameHandler_)
        frameHandler_(text, frame);
    else
        LOG_DEBUG("接收消息 ---- 无处理者");
}

void KBMessage::deliverToReceivers(const std::string& chatroom, const Ref<NSObject>& message) {
    pruneRegistry();
    // Copy first: a receiver may register another while being called.
    std::vector<std::shared_ptr<KBMSGMessageDelegate>> targets;
    for (const auto& [key, entry] : notificationDict_) {
        auto receiver = entry.receiver.lock();
        if (!receiver) continue;
        // Receivers registered for all chats get every message, the others only those of their own
        // chatroom. The strong references collected here also keep each receiver alive until it
        // has been called.
        if (key == kKBMSGConversationTypeAll ||
            (entry.conversation && entry.conversation->chatroom == chatroom))
            targets.push_back(std::move(receiver));
    }
    for (const auto& receiver : targets) receiver->onReceiveMessage(message);
}

namespace {
// The banner the toolkit installs; one per runtime so tests start empty.
struct BannerHookSlot {
    KBMessage::BannerHook hook;
};
BannerHookSlot& bannerHookSlot() {
    return platform::Runtime::current().slot<BannerHookSlot>();
}
}  // namespace

void KBMessage::setBannerHook(BannerHook hook) {
    // The hook lives in the runtime's slot rather than in the channel, so it can be set before any
    // channel exists and outlives a closed connection.
    bannerHookSlot().hook = std::move(hook);
}

void KBMessage::cofigHUDText(const std::string& text) {
    // Called through a copy, so a hook that installs another or clears itself while running does
    // not destroy the function being executed.
    const BannerHook hook = bannerHookSlot().hook;
    if (!hook) {
        // Only the length is logged, which keeps the notice's text out of the log.
        LOG_INFO("no banner installed; a notice of %zu bytes is not shown", text.size());
        return;
    }
    hook(text);
}
