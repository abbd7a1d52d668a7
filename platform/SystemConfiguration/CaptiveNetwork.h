#pragma once
// The current Wi-Fi network's name and access point. The client reads them
// for nothing it needs, so no interface or network information is ever
// given out: both calls answer nothing.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"

// The interfaces that can report a Wi-Fi network: none.
std::optional<std::vector<std::string>> CNCopySupportedInterfaces();
// The network information ({"SSID", "BSSID", …}) of an interface: null.
JsonValue CNCopyCurrentNetworkInfo(const std::string& interfaceName);
