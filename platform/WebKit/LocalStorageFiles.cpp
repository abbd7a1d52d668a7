/*
 * Keeps each origin's key-value map in its own file, read and written whole. Both directions build
 * the path through the same helpers, so a later read looks where the write went. An empty path
 * means no library folder was found: a read then gives an empty map and a write false. Nothing is
 * cached here, so changing one key takes a read, an edit and a write of the full map.
 */
#include "WebKit/LocalStorageFiles.h"

#include <cctype>
#include <cstdio>

#include "Core/Json.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"

namespace platform::webkit {

namespace {
// Letters, digits, '.' and '-' stay; anything else (a '/', a '%', bytes a
// hostile host decodes to) becomes %XX.
std::string escapePart(const std::string& part) {
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values and a sign-extended byte
    // would print more than two hex digits.
    for (unsigned char c : part) {
        if (std::isalnum(c) || c == '.' || c == '-') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
}  // namespace

std::string originFileName(const WKSecurityOrigin& origin) {
    // A '_' inside a part is escaped, so a bare one is always a separator: http, "a_b", 80 gives
    // "http_a%5Fb_80".
    return escapePart(origin.protocol) + "_" + escapePart(origin.host) + "_" +
           std::to_string(origin.port);
}

std::string localStorageFolder() {
    auto library = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
    if (library.empty()) return {};
    return library.front() + "/WebKit/LocalStorage";
}

std::string localStoragePath(const WKSecurityOrigin& origin) {
    const auto folder = localStorageFolder();
    if (folder.empty()) return {};
    return folder + "/" + originFileName(origin) + ".json";
}

StorageMap readLocalStorage(const WKSecurityOrigin& origin) {
    StorageMap values;
    const auto path = localStoragePath(origin);
    if (path.empty()) return values;
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return values;
    // With exceptions off, malformed text yields a discarded value, which fails the object test
    // below.
    auto json = JsonValue::parse(data->toString(), nullptr, false);
    if (!json.is_object()) return values;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_string()) values[it.key()] = it.value().get<std::string>();
    }
    return values;
}

bool writeLocalStorage(const WKSecurityOrigin& origin, const StorageMap& values) {
    const auto path = localStoragePath(origin);
    if (path.empty()) return false;
    auto& files = *NSFileManager::defaultManager();
    if (values.empty()) {
        // Clearing an origin that has no file counts as success.
        if (!files.fileExistsAtPath(path)) return true;
        return files.removeItemAtPath(path);
    }
    if (!files.createDirectoryAtPath(localStorageFolder(), true)) return false;
    JsonValue json = JsonValue::object();
    for (const auto& [key, value] : values) json[key] = value;
    return platform::writeFileAtomically(path, json.dump()) == 0;
}

}  // namespace platform::webkit
