#include "Security/KeychainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "Core/BoundedJson.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"

namespace platform::detail {
namespace {

std::string keychainFolder() {
    return NSHomeDirectory() + "/Library/Keychains";
}

bool ensureFolder(const std::string& folder) {
    const std::string library = NSHomeDirectory() + "/Library";
    if (::mkdir(library.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // The folder is ours alone, whatever mode it was left with.
    return ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

std::mutex& keychainMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string keychainPath() {
    return keychainFolder() + "/keychain.json";
}

JsonValue loadKeychainItems() {
    std::ifstream in(keychainPath(), std::ios::binary);
    if (!in) return JsonValue::array();
    std::stringstream buffer;
    buffer << in.rdbuf();
    JsonValue doc = platform::parseJsonBounded(buffer.str()).value.value_or(JsonValue());
    if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) {
        return JsonValue::array();
    }
    JsonValue items = JsonValue::array();
    for (auto& item : doc["items"]) {
        if (item.is_object()) items.push_back(std::move(item));
    }
    return items;
}

bool saveKeychainItems(const JsonValue& items) {
    const std::string folder = keychainFolder();
    if (!ensureFolder(folder)) return false;

    JsonValue doc = JsonValue::object();
    doc["items"] = items;
    const std::string text = doc.dump(2, ' ', false, JsonValue::error_handler_t::replace) + "\n";

    return platform::writeFileAtomically(keychainPath(), text,
                                         {.mode = 0600, .tempPrefix = ".keychain.json."}) == 0;
}

}  // namespace platform::detail
