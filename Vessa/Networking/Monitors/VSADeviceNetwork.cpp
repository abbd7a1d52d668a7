/*
 * Names the current network type by asking up to three sources in turn and stopping at the first
 * usable text. The last source's answer is returned as it is.
 */
#include "Vessa/Networking/Monitors/VSADeviceNetwork.h"

#include "Vessa/Networking/Monitors/MSCNetworkTypeMonitor.h"
#include "Vessa/Networking/Monitors/VSANetworkService.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"

namespace {
bool unusable(const std::string& type) {
    return type.empty() || type == "offline";
}
}  // namespace

std::string VSADeviceNetwork::networkType() {
    std::string type = VSANetworkService::shared()->networkType();
    // For example, if the service says "offline" and the status bar item is 4, the text becomes
    // empty and the monitor decides.
    if (unusable(type)) type = networkTypeFromControl();
    if (unusable(type)) type = networkTypeFromMSCNetworkType();
    return type;
}

std::string VSADeviceNetwork::networkTypeFromControl() {
    auto item = VSARadioAccess::statusBarDataNetworkType();
    // "unknown" counts as usable, so a missing item ends the search before the monitor is asked.
    if (!item) return "unknown";
    switch (*item) {
        case 1:
            return "2g";
        case 2:
            return "3g";
        case 3:
            return "4g";
        case 5:
            return "wifi";
        default:
            return "";
    }
}

std::string VSADeviceNetwork::networkTypeFromMSCNetworkType() {
    // These numbers differ from the status bar's: 3 means "2g" here but "4g" there, so the two
    // switches cannot be merged.
    switch (MSCNetworkTypeMonitor::sharedInstance()->networkType()) {
        case MSCNetworkTypeNone:
            return "none";
        case MSCNetworkTypeWiFi:
            return "wifi";
        case MSCNetworkTypeWWAN:
            return "network";
        case MSCNetworkType2G:
            return "2g";
        case MSCNetworkType3G:
            return "3g";
        case MSCNetworkType4G:
            return "4g";
        default:
            return "";
    }
}
