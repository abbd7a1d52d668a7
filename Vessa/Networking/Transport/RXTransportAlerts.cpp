/*
 * Puts transport failures in front of the user through whatever prompter is installed. Each
 * request hops to the UI queue, takes its own reference to the prompter and checks a per-box flag,
 * which the box's button callback later clears. The mutex guards the prompter pointer alone; the
 * flags rely on being touched from the UI queue.
 */
#include "Vessa/Networking/Transport/RXTransportAlerts.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/URLSession/NSURLError.h"

#include "Vessa/Dispatch/Dispatch.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

struct TransportAlertState {
    std::mutex mutex;
    std::shared_ptr<RXTransportPrompter> prompter;
    bool timeoutShown = false;  // main thread only
    bool offlineShown = false;  // main thread only
};

TransportAlertState& alertState() {
    return platform::Runtime::current().slot<TransportAlertState>();
}

// Returns a copy made under the lock, so the prompter stays alive through showBox even if
// setPrompter replaces it meanwhile.
std::shared_ptr<RXTransportPrompter> prompter() {
    std::lock_guard lock(alertState().mutex);
    return alertState().prompter;
}

}  // namespace

void RXTransportAlerts::setPrompter(std::shared_ptr<RXTransportPrompter> p) {
    std::lock_guard lock(alertState().mutex);
    alertState().prompter = std::move(p);
}

void RXTransportAlerts::showTimeoutAlert() {
    Dispatch::ui([] {
        auto p = prompter();
        if (!p || alertState().timeoutShown) return;
        alertState().timeoutShown = true;
        p->showBox(kTimeoutTitle, kButton, [] { alertState().timeoutShown = false; });
    });
}

void RXTransportAlerts::deviceNoInternet() {
    Dispatch::ui([] {
        auto p = prompter();
        if (!p || alertState().offlineShown) return;
        // Tested before the flag is set, so a box skipped on a tab root does not use up the slot.
        if (p->isTabRoot(ZVToolsObject::getCurrentVC())) return;
        alertState().offlineShown = true;
        p->showBox(kOfflineTitle, kButton, [] { alertState().offlineShown = false; });
    });
}

// The domain is compared first because error codes only have meaning within their own domain.
bool RXTransportAlerts::announces(const NSError& error) {
    return error.domain == NSURLErrorDomain &&
           (error.code == NSURLErrorTimedOut || error.code == NSURLErrorNotConnectedToInternet);
}
