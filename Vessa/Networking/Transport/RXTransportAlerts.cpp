#include "Vessa/Networking/Transport/RXTransportAlerts.h"

#include <mutex>

#include "Core/TestHooks.h"

#include "Vessa/Dispatch/Dispatch.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

struct AlertState {
    std::mutex mutex;
    std::shared_ptr<RXTransportPrompter> prompter;
    bool timeoutShown = false;  // main thread only
    bool offlineShown = false;  // main thread only
};

AlertState& state() {
    static AlertState* s = new AlertState();
    return *s;
}

[[maybe_unused]] const bool kResetRegistered = [] {
    platform::testing::registerResetHook("RXTransportAlerts", [] {
        std::lock_guard lock(state().mutex);
        state().prompter.reset();
        state().timeoutShown = false;
        state().offlineShown = false;
    });
    return true;
}();

std::shared_ptr<RXTransportPrompter> prompter() {
    std::lock_guard lock(state().mutex);
    return state().prompter;
}

}  // namespace

void RXTransportAlerts::setPrompter(std::shared_ptr<RXTransportPrompter> p) {
    std::lock_guard lock(state().mutex);
    state().prompter = std::move(p);
}

void RXTransportAlerts::showTimeoutAlert() {
    Dispatch::ui([] {
        auto p = prompter();
        if (!p || state().timeoutShown) return;
        state().timeoutShown = true;
        p->showBox(kTimeoutTitle, kButton, [] { state().timeoutShown = false; });
    });
}

void RXTransportAlerts::deviceNoInternet() {
    Dispatch::ui([] {
        auto p = prompter();
        if (!p || state().offlineShown) return;
        if (p->isTabRoot(ZVToolsObject::getCurrentVC())) return;
        state().offlineShown = true;
        p->showBox(kOfflineTitle, kButton, [] { state().offlineShown = false; });
    });
}
