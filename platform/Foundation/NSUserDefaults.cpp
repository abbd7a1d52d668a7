/*
 * Keeps settings as one JSON object in memory and mirrors it to a file. The constructor loads the
 * file, reads copy values out under the mutex, and a change updates the object and rewrites the
 * whole file before the lock is released. The typed getters fetch through objectForKey and convert
 * the copy without holding the lock. The C-string overloads settle null keys first, then hand over
 * to the std::string ones.
 */
#include "Foundation/NSUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/BoundedJson.h"
#include "Core/GuardReport.h"
#include "Core/Runtime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kDefaultBundleId = "com.phoneclient.app";

struct StandardDefaultsState {
    std::mutex mutex;
    Ref<NSUserDefaults> defaults;
};

// The bundle identifier names a file: anything that could leave the
// Preferences folder falls back to the default name.
std::string preferencesName() {
    std::string id = NSBundle::mainBundle()->bundleIdentifier();
    // A NUL would cut the path short once it is passed on as a C string.
    bool safe = !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
                id.find('\0') == std::string::npos;
    return safe ? id : kDefaultBundleId;
}

// The pointer refers into `values`, so it is good only while the caller holds the lock and nothing
// is changed.
const JsonValue* find(const JsonValue& values, const std::string& key) {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}
}  // namespace

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    auto& s = platform::Runtime::current().slot<StandardDefaultsState>();
    // Two threads asking first at the same time still get one instance, and the file is loaded
    // once.
    std::lock_guard lock(s.mutex);
    if (!s.defaults) {
        std::string path =
            NSHomeDirectory() + "/Library/Preferences/" + preferencesName() + ".json";
        s.defaults = alloc<NSUserDefaults>(path);
    }
    return s.defaults;
}

NSUserDefaults::NSUserDefaults(std::string filePath) : path_(std::move(filePath)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::stringstream buf;
    buf << in.rdbuf();
    JsonValue parsed = platform::parseJsonBounded(buf.str()).value.value_or(JsonValue());
    // Anything but an object is dropped and values_ stays an empty object, as setObject's indexing
    // by key needs.
    if (parsed.is_object()) values_ = std::move(parsed);
}

JsonValue NSUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const JsonValue* v = find(values_, key);
    return v ? *v : JsonValue();
}

void NSUserDefaults::setObject(const JsonValue& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value.is_null()) {
        values_.erase(key);
    } else {
        values_[key] = value;
    }
    // The value stays in memory either way; synchronize() reports a failed
    // write to callers that need the file.
    (void)writeLocked();
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    // nullptr converts to a JSON null, which setObject treats as removal, so this writes the file
    // too.
    setObject(nullptr, key);
}

std::string NSUserDefaults::stringForKey(const std::string& key) const {
    JsonValue v = objectForKey(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

double NSUserDefaults::doubleForKey(const std::string& key) const {
    JsonValue v = objectForKey(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // strtod reads the leading number: "12px" gives 12, "abc" gives 0.
    if (v.is_string()) return std::strtod(v.get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

int64_t NSUserDefaults::integerForKey(const std::string& key) const {
    JsonValue v = objectForKey(key);
    // Integers skip the double, which holds every integer only up to 2^53: 9007199254740993 would
    // come back as 9007199254740992.
    if (v.is_number_integer()) return v.get<int64_t>();
    // Fractions are cut toward zero: "2.9" gives 2.
    return static_cast<int64_t>(doubleForKey(key));
}

bool NSUserDefaults::boolForKey(const std::string& key) const {
    JsonValue v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        // The platform's string rule: after blanks, a sign and leading zeros,
        // "Y", "y", "T", "t" or a digit 1-9 means true.
        const auto& s = v.get_ref<const std::string&>();
        // " -007" stops at '7' and is true; "0.5" stops at '.' and is false.
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i == s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

JsonValue NSUserDefaults::objectForKey(const char* key) const {
    if (!key) return JsonValue();
    // Building the std::string picks the other overload; passing key on as it is would call this
    // one again.
    return objectForKey(std::string(key));
}

void NSUserDefaults::setObject(const JsonValue& value, const char* key) {
    // An absent value with a present key goes on: it removes the key.
    if (!key) return;
    setObject(value, std::string(key));
}

void NSUserDefaults::removeObjectForKey(const char* key) {
    if (!key) {
        platform::reportGuardViolation("Invalid args removeObjectForKey:[(null)]");
        return;
    }
    removeObjectForKey(std::string(key));
}

int64_t NSUserDefaults::integerForKey(const char* key) const {
    return key ? integerForKey(std::string(key)) : 0;
}

bool NSUserDefaults::boolForKey(const char* key) const {
    return key ? boolForKey(std::string(key)) : false;
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return writeLocked();
}

// The caller must hold mutex_, which is not recursive: calling synchronize() from a method that
// already holds it would deadlock.
bool NSUserDefaults::writeLocked() {
    // A default-constructed instance has no path: its values live in memory only, and
    // synchronize() returns false.
    if (path_.empty()) return false;
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    // The new file is 0600 from the start, so the values are never readable
    // by others, not even for a moment.
    return platform::writeFileAtomically(
               path_, values_.dump(-1, ' ', false, JsonValue::error_handler_t::replace),
               {.mode = 0600}) == 0;
}
