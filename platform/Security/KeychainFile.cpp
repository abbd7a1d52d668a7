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

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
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

    std::string tmp = folder + "/.keychain.json.XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // created 0600
    if (fd < 0) return false;
    tmp.assign(name.data());
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), keychainPath().c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform::detail
