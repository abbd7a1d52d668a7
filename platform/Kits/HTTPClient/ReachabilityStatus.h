#pragma once
// How reachability flags read as a status.
#include "Kits/HTTPClient/NetworkReachabilityManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"

namespace kits {

// Not reachable unless the Reachable flag is set and either no connection is
// required or one is made automatically without the user stepping in; then
// the mobile network when IsWWAN is set, else Wi-Fi.
NetworkReachabilityStatus networkReachabilityStatusForFlags(SCNetworkReachabilityFlags flags);

}  // namespace kits
