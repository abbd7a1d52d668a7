/*
 * Three flags drive the loading of the sticker list. load() notes the wish in wanted_ and queues
 * start() on the main queue; start() turns the wish into one request. finished() takes the
 * outcome, notifies observers and calls load() again if a new wish came in meanwhile.
 */
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionList.h"

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"

namespace {
struct SharedExpressionList {
    Ref<KBExpressionList> instance = alloc<KBExpressionList>();
};
}  // namespace

Ref<KBExpressionListRequest> KBExpressionListRequest::forOwner(const std::string& owner) {
    auto request = alloc<KBExpressionListRequest>();
    request->type = "user_sticker";
    request->owner = owner;
    request->offset = 0;
    request->limit = kLimit;
    // Sent, empty, as "t=".
    request->t = "";
    return request;
}

std::string KBExpressionListRequest::ID() const {
    return RXJSONRequest::ID() + "#" + name();
}

Ref<KBExpressionList> KBExpressionList::shared() {
    return platform::Runtime::current().slot<SharedExpressionList>().instance;
}

void KBExpressionList::load() {
    wanted_ = true;
    if (inFlight_ || scheduled_) return;
    scheduled_ = true;
    const Weak<KBExpressionList> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto self = weak.lock()) self->start();
    });
}

void KBExpressionList::start() {
    scheduled_ = false;
    if (inFlight_ || !wanted_) return;
    // Cleared before the fetch, so a load() made while the request runs sets it anew and
    // finished() can see it.
    wanted_ = false;
    inFlight_ = true;
    auto profile = RXLogonSingleton::shared()->userModel();
    // Without a profile or user id the request still goes out, with an empty owner.
    auto request = KBExpressionListRequest::forOwner(profile && profile->user_id ? *profile->user_id
                                                                                 : std::string());
    const Weak<KBExpressionList> weak = weakFrom(this);
    request->fetch([weak](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        // A null result is passed on as a null reply, so inFlight_ is still cleared and later
        // loads are not blocked.
        self->finished(result ? vsa_cast<KBExpressionListModel>(result->value()) : nullptr);
    });
}

void KBExpressionList::finished(const Ref<KBExpressionListModel>& reply) {
    // Reset before posting: an observer that calls load() from the notification can then queue the
    // next start() itself, and the load() below stops at scheduled_.
    inFlight_ = false;
    if (reply && reply->s == "1") list_ = reply->list;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kKBExpressionListDidLoadNotification, nullptr);
    if (wanted_) load();
}
