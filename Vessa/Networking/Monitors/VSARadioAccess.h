#pragma once
// The mobile radio: which technology the device uses now, how it classifies
// into 4G, 3G and 2G, and the names of the access types and network
// statuses.
//
// The device has no telephony service here, so the current technology and
// the status bar's data-network item come from a small settable source.
// Both start absent (no radio technology known, no data-network item shown);
// the app or a test sets them.
#include <optional>
#include <string>

// Radio access technology names, as the telephony service reports them.
namespace VSARadioTechnology {
inline constexpr const char* LTE = "LTE";
inline constexpr const char* HSDPA = "HSDPA";
inline constexpr const char* WCDMA = "WCDMA";
inline constexpr const char* HSUPA = "HSUPA";
inline constexpr const char* CDMAEVDORev0 = "CDMAEVDORev0";
inline constexpr const char* CDMAEVDORevA = "CDMAEVDORevA";
inline constexpr const char* CDMAEVDORevB = "CDMAEVDORevB";
inline constexpr const char* eHRPD = "eHRPD";
inline constexpr const char* Edge = "Edge";
inline constexpr const char* GPRS = "GPRS";
inline constexpr const char* CDMA1x = "CDMA1x";
}  // namespace VSARadioTechnology

// Access type of the mobile radio (2 is not used).
enum VSAWWANAccessType : int {
    VSAWWANAccessUnknown = -1,
    VSAWWANAccess4G = 0,
    VSAWWANAccess3G = 1,
    VSAWWANAccess2G = 3,
};

// Network status.
enum VSANetwrokStatus : int {
    VSANetwrokStatusUnknown = -1,
    VSANetwrokStatusOffline = 0,
    VSANetwrokStatusWWAN = 1,
    VSANetwrokStatusWiFi = 2,
};

// The name of an access type; none for any other value.
std::optional<std::string> VSAWWANAccessStringify(int accessType);
// The name of a network status; none for any other value.
std::optional<std::string> VSANetwrokStatusStringify(int status);

// Where the radio facts come from. Thread-safe.
struct VSARadioAccess {
    // The current radio access technology; none when the device names none.
    static std::optional<std::string> currentTechnology();
    static void setCurrentTechnology(std::optional<std::string> technology);
    // The type of the status bar's data-network item; none when the status
    // bar shows no such item.
    static std::optional<int> statusBarDataNetworkType();
    static void setStatusBarDataNetworkType(std::optional<int> type);

    // 0 for a 4G technology, else 1 for 3G, else 3 for 2G, else -1.
    static int accessTypeForString(const std::string& technology);
    // The access type of the current technology; -1 when none is known.
    static int currentWWANtype();
};
