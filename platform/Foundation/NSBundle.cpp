/*
 * Finds resource files under a bundle's root folder and serves the values of that root's
 * Info.json. The main bundle sits in a per-runtime slot and is created on first request, while
 * bundleWithPath makes a new object on each successful call. Path lookups check the caller's
 * strings before touching the disk. The Info.json accessors all go through infoDictionary, which
 * loads the file once per bundle and keeps the result.
 */
#include "Foundation/NSBundle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/BoundedJson.h"
#include "Core/Runtime.h"

namespace fs = std::filesystem;

namespace {
struct MainBundleState {
    std::mutex mutex;
    Ref<NSBundle> bundle;
};

std::string executableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link can't be read, the working directory stands in; the error_code overload yields
    // an empty path on failure instead of throwing.
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string mainResourceRoot() {
    // A variable set to an empty string counts as unset.
    if (const char* r = std::getenv("PHONECLIENT_RESOURCES"); r && *r) {
        std::string root = r;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }
    return executableDirectory() + "/resources";
}

// A single, plain path component: not empty, no "/", not "." or "..".
bool isPlainComponent(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

// A relative folder path whose every component is plain.
bool isPlainRelativeFolder(const std::string& dir) {
    if (dir.empty()) return true;
    if (dir.front() == '/') return false;
    std::stringstream parts(dir);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;  // "a//b" and a trailing slash are harmless
        if (!isPlainComponent(part)) return false;
    }
    return true;
}
}  // namespace

Ref<NSBundle> NSBundle::mainBundle() {
    auto& s = platform::Runtime::current().slot<MainBundleState>();
    // Held across both the test and the creation, so two first callers can't each build a bundle.
    std::lock_guard lock(s.mutex);
    if (!s.bundle) s.bundle = alloc<NSBundle>(mainResourceRoot());
    return s.bundle;
}

Ref<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return alloc<NSBundle>(root);
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type,
                                      const std::string& inDirectory) const {
    // One leading dot is dropped, so "png" and ".png" find the same file.
    std::string ext = (!type.empty() && type.front() == '.') ? type.substr(1) : type;
    if (!isPlainComponent(name)) return "";
    if (!ext.empty() && (ext.find('/') != std::string::npos || ext.find('\0') != std::string::npos))
        return "";
    if (!isPlainRelativeFolder(inDirectory)) return "";
    std::string file = ext.empty() ? name : name + "." + ext;
    if (!isPlainComponent(file)) return "";
    fs::path path = fs::path(root_);
    if (!inDirectory.empty()) path /= fs::path(inDirectory).relative_path();
    path /= file;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "";
    // Normalising works on the text alone: a folder given as "img//icons/" yields "img/icons" in
    // the result, and symlinks stay unresolved.
    return path.lexically_normal().string();
}

const JsonValue& NSBundle::infoDictionary() const {
    // Concurrent first callers wait here until the load ends. Nothing changes info_ afterwards, so
    // the returned reference can be read without a lock while the bundle lives.
    std::call_once(infoOnce_, [this] {
        // Set before any early exit, so a missing file still leaves an object that find() can
        // search.
        info_ = JsonValue::object();
        std::ifstream in(fs::path(root_) / "Info.json", std::ios::binary);
        if (!in) return;
        std::stringstream buf;
        buf << in.rdbuf();
        // A failed parse turns into null, which the object test below rejects just as it does a
        // top-level array.
        JsonValue parsed = platform::parseJsonBounded(buf.str()).value.value_or(JsonValue());
        if (parsed.is_object()) info_ = std::move(parsed);
    });
    return info_;
}

JsonValue NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    const auto& info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? JsonValue() : *it;
}

std::string NSBundle::bundleIdentifier() const {
    JsonValue id = objectForInfoDictionaryKey("CFBundleIdentifier");
    return id.is_string() ? id.get<std::string>() : std::string();
}
