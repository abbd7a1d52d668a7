/*
 * Picks the text for a failed action and shows it as a toast. A reply outranks the transport
 * error: once one exists, only its "m" can be shown.
 */
#include "app/Base/ZVReplies.h"

#include "Component/HUD/RXHUD.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"

namespace zv {

std::optional<std::string> failureText(const Ref<VSAResult>& result,
                                       const Ref<RXJSONResponse>& reply) {
    if (reply) {
        // A refusal with an empty "m" stays silent and does not fall through to the network text.
        if (reply->m && !reply->m->empty()) return reply->m;
        return std::nullopt;
    }
    if (result && result->error() && RXTransportAlerts::announces(*result->error()))
        return std::nullopt;
    return std::string(RXTransportAlerts::kNoReplyText);
}

void showFailure(const Ref<VSAResult>& result, const Ref<RXJSONResponse>& reply,
                 const Ref<UIView>& view) {
    if (auto text = failureText(result, reply)) toast(*text, view);
}

void toast(const std::string& text, const Ref<UIView>& view) {
    RXHUD::showMessage(text, kToastSeconds, view);
}

}  // namespace zv
