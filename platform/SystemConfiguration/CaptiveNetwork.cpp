/*
 * Hands back fixed empty answers, nullopt and JSON null, without asking the system.
 */
#include "SystemConfiguration/CaptiveNetwork.h"

std::optional<std::vector<std::string>> CNCopySupportedInterfaces() {
    return std::nullopt;
}

JsonValue CNCopyCurrentNetworkInfo(const std::string&) {
    return nullptr;
}
