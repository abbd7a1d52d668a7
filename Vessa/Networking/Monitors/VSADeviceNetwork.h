#pragma once
// The network type as a short text, for the device: "wifi", "4g", "3g",
// "2g", "wwan", "network", "none", "offline", "unknown" or empty.
#include <string>

struct VSADeviceNetwork {
    // The network service's text; when that is empty or "offline", the
    // status bar's; when still empty or "offline", the default-route monitor's.
    static std::string networkType();
    // From the status bar's data-network item: 1 "2g", 2 "3g", 3 "4g",
    // 5 "wifi", any other type ""; "unknown" when there is no such item.
    static std::string networkTypeFromControl();
    // From MSCNetworkTypeMonitor: 0 "none", 1 "wifi", 2 "network", 3 "2g",
    // 4 "3g", 5 "4g".
    static std::string networkTypeFromMSCNetworkType();
};
