#pragma once
// The deterministic engine's local storage: one JSON object of string keys
// and values per origin, in Library/WebKit/LocalStorage/<origin>.json. The
// origin's name is built only from safe characters, so no host can lead the
// path out of that folder.
#include <map>
#include <optional>
#include <string>

#include "WebKit/WKFrameInfo.h"

namespace platform::webkit {

using StorageMap = std::map<std::string, std::string>;

// "http_127.0.0.1_8080"; "file__0" for file URLs.
std::string originFileName(const WKSecurityOrigin& origin);
std::string localStorageFolder();
std::string localStoragePath(const WKSecurityOrigin& origin);

// Empty for an origin with nothing stored (or an unreadable file).
StorageMap readLocalStorage(const WKSecurityOrigin& origin);
// Writes atomically; an empty map removes the file. False when the write failed.
bool writeLocalStorage(const WKSecurityOrigin& origin, const StorageMap& values);

}  // namespace platform::webkit
