#pragma once
// How screens read a reply and tell the user about a failure.
//
// A reply counts only when it carries the service's status or message; no
// reply, an error status or a body that is not the service's reply is "no
// reply". A refusal shows the reply's "m"; no reply shows the one network
// text, unless the transport has already shown its own box (time-out,
// offline). Both as the 2 s toast in the centre of the given view.
#include <optional>
#include <string>

#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"

class UIView;

namespace zv {

inline constexpr double kToastSeconds = 2;

// The reply record of a result, or nullptr when none came.
template <class T>
Ref<T> replyOf(const Ref<VSAResult>& result) {
    if (!result) return nullptr;
    auto reply = vsa_cast<T>(result->value());
    if (!reply || (!reply->s && !reply->m)) return nullptr;
    return reply;
}

inline bool succeeded(const Ref<RXJSONResponse>& reply) {
    return reply && reply->s == "1";
}

// The text a failed action shows, or nothing (the transport spoke, or a
// refusal without a message).
std::optional<std::string> failureText(const Ref<VSAResult>& result,
                                       const Ref<RXJSONResponse>& reply);
// Shows failureText as the centred 2 s toast on `view`.
void showFailure(const Ref<VSAResult>& result, const Ref<RXJSONResponse>& reply,
                 const Ref<UIView>& view);
void toast(const std::string& text, const Ref<UIView>& view);

}  // namespace zv
