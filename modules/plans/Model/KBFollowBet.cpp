/*
 * Posts a shared slip's lines as a bet and turns the outcome into one text for the member, or
 * none. kb_followSlip sends the request and passes its result through kb_followResultText to the
 * caller.
 */
#include "modules/plans/Model/KBFollowBet.h"

#include "Vessa/Networking/External/ExternSiteRequests.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "Vessa/Result/VSACast.h"
#include "modules/plans/Model/KBStakeEditing.h"

std::optional<std::string> kb_followResultText(const Ref<VSAResult>& result) {
    Ref<VSAExternSiteResponse> reply =
        result ? vsa_cast<VSAExternSiteResponse>(result->value()) : nullptr;
    // A reply with neither field counts as no reply. With an empty message, code "1" gives the
    // success text and any other or absent code the failure text.
    if (reply && (reply->code || reply->msg)) {
        if (reply->msg && !reply->msg->empty()) return reply->msg;
        return std::string(reply->code == "1" ? kKBFollowDone : kKBFollowFailed);
    }
    if (result && result->error() && RXTransportAlerts::announces(*result->error()))
        return std::nullopt;
    return std::string(kKBFollowUnknown);
}

void kb_followSlip(const KBShareZDModel& slip,
                   std::function<void(std::optional<std::string> text)> done) {
    auto request = VSAExternSitePostRequest::initWithParameters<ZVAppletsWebShareReuqest>(
        kb_bettingParameters(slip));
    request->fetchComplete(
        [done = std::move(done)](const Ref<VSAResult>& result, const std::string&) {
            if (done) done(kb_followResultText(result));
        });
}
