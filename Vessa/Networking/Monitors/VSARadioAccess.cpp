/*
 * Holds the radio facts in one state object per runtime and sorts technology names into access
 * types by set lookup. Setters only store a value and tell nobody, so a change shows at the next
 * read. currentWWANtype() copies the name under the lock and classifies the copy after the lock is
 * released.
 */
#include "Vessa/Networking/Monitors/VSARadioAccess.h"

#include <mutex>
#include <set>

#include "Core/Runtime.h"

namespace {

// The mutex guards both optionals. They are copied out under it, so no caller keeps a reference
// into the state.
struct RadioAccessState {
    std::mutex mutex;
    std::optional<std::string> technology;
    std::optional<int> statusBarType;
};

RadioAccessState& radioState() {
    return platform::Runtime::current().slot<RadioAccessState>();
}

const std::set<std::string>& wwan4GTags() {
    // Built once at the first call; the language makes that first initialization thread-safe, and
    // the set is constant afterwards, so readers need no lock.
    static const std::set<std::string> tags{VSARadioTechnology::LTE};
    return tags;
}

const std::set<std::string>& wwan3GTags() {
    static const std::set<std::string> tags{
        VSARadioTechnology::HSDPA,        VSARadioTechnology::WCDMA,
        VSARadioTechnology::HSUPA,        VSARadioTechnology::CDMAEVDORev0,
        VSARadioTechnology::CDMAEVDORevA, VSARadioTechnology::CDMAEVDORevB,
        VSARadioTechnology::eHRPD,
    };
    return tags;
}

const std::set<std::string>& wwan2GTags() {
    static const std::set<std::string> tags{VSARadioTechnology::Edge, VSARadioTechnology::GPRS,
                                            VSARadioTechnology::CDMA1x};
    return tags;
}

}  // namespace

// An unlisted number has no name: 2 gives nullopt, which the network service logs as "(null)".
std::optional<std::string> VSAWWANAccessStringify(int accessType) {
    switch (accessType) {
        case VSAWWANAccess4G:
            return "VSAWWANAccess4G";
        case VSAWWANAccess3G:
            return "VSAWWANAccess3G";
        case VSAWWANAccess2G:
            return "VSAWWANAccess2G";
        case VSAWWANAccessUnknown:
            return "VSAWWANAccessUnknown";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> VSANetwrokStatusStringify(int status) {
    switch (status) {
        case VSANetwrokStatusOffline:
            return "VSANetwrokStatusOffline";
        case VSANetwrokStatusWWAN:
            return "VSANetwrokStatusWWAN";
        case VSANetwrokStatusWiFi:
            return "VSANetwrokStatusWiFi";
        case VSANetwrokStatusUnknown:
            return "VSANetwrokStatusUnknown";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> VSARadioAccess::currentTechnology() {
    auto& s = radioState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.technology;
}

void VSARadioAccess::setCurrentTechnology(std::optional<std::string> technology) {
    auto& s = radioState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.technology = std::move(technology);
}

std::optional<int> VSARadioAccess::statusBarDataNetworkType() {
    auto& s = radioState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.statusBarType;
}

void VSARadioAccess::setStatusBarDataNetworkType(std::optional<int> type) {
    auto& s = radioState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.statusBarType = type;
}

// Names must match exactly, including case: "LTE" gives 0 but "lte" gives -1. No name is in two
// sets, so the order of the tests does not affect the result.
int VSARadioAccess::accessTypeForString(const std::string& technology) {
    if (wwan4GTags().count(technology)) return VSAWWANAccess4G;
    if (wwan3GTags().count(technology)) return VSAWWANAccess3G;
    if (wwan2GTags().count(technology)) return VSAWWANAccess2G;
    return VSAWWANAccessUnknown;
}

int VSARadioAccess::currentWWANtype() {
    // currentTechnology() takes the lock itself. Do not call it with the mutex held, since
    // std::mutex is not recursive.
    auto technology = currentTechnology();
    // An empty name counts as no technology. Otherwise "HSUPA", for example, is found among the 3G
    // names and gives 1.
    if (!technology || technology->empty()) return VSAWWANAccessUnknown;
    return accessTypeForString(*technology);
}
