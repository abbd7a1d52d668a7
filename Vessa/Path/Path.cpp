/*
 * Looks up the sandbox folders and wraps file manager and bundle calls so that outcomes come back
 * as plain values. mkdir, rm and fileSize collect the platform's error in a local NSError, so it
 * can be logged even when the caller passes no pointer for it. touch builds on rm, and folderSize
 * adds up fileSize results.
 */
#include "Vessa/Path/Path.h"

#include <exception>

#include "Foundation/NSBundle.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"

namespace {

// Takes the first match in the user's domain, or an empty string when the search finds none.
std::string userFolder(NSSearchPathDirectory which) {
    auto paths = NSSearchPathForDirectoriesInDomains(which, NSUserDomainMask, true);
    return paths.empty() ? std::string() : paths.front();
}

const Ref<NSFileManager>& files() {
    return NSFileManager::defaultManager();
}

}  // namespace

std::string vsa_errorDescription(const NSError& error) {
    return kits::logFormat("Error Domain=%s Code=%lld \"%s\"", error.domain.c_str(),
                           static_cast<long long>(error.code), error.localizedDescription.c_str());
}

std::string Path::bundle() {
    return NSBundle::mainBundle()->resourcePath();
}
std::string Path::document() {
    return userFolder(NSDocumentDirectory);
}
std::string Path::cache() {
    return userFolder(NSCachesDirectory);
}
std::string Path::library() {
    return userFolder(NSLibraryDirectory);
}
std::string Path::temp() {
    return NSTemporaryDirectory();
}
std::string Path::download() {
    return stringByAppendingPathComponent(document(), "RXVideoDownloadCache");
}

bool Path::exists(const std::string& path, bool* isDirectory) {
    return files()->fileExistsAtPath(path, isDirectory);
}

bool Path::mkdir(const std::string& path) {
    try {
        NSError error;
        if (files()->createDirectoryAtPath(path, true, nullptr, &error)) return true;
        LOG_ERROR("%s", vsa_errorDescription(error).c_str());
    } catch (const std::exception& e) {
        LOG_INFO("exception == %s", e.what());
    }
    return false;
}

bool Path::rm(const std::string& path, NSError* error) {
    try {
        NSError failure;
        if (files()->removeItemAtPath(path, &failure)) return true;
        // Logged before the error is moved out on the next line, after which its text can no
        // longer be relied on.
        LOG_ERROR("remove failed. %s", vsa_errorDescription(failure).c_str());
        setError(error, std::move(failure));
    } catch (const std::exception& e) {
        LOG_INFO("exception == %s", e.what());
    }
    return false;
}

bool Path::touch(const std::string& path) {
    (void)rm(path);  // a failure (nothing there yet) is logged and does not stop us
    if (files()->createFileAtPath(path, NSData())) return true;
    LOG_INFO("create %s failed", path.c_str());
    return false;
}

std::optional<std::string> Path::pathForResource(const std::string& nameWithExtension) {
    // The name is split for the lookup: "config.plist" is asked for as "config" with type "plist".
    std::string found = NSBundle::mainBundle()->pathForResource(
        stringByDeletingPathExtension(nameWithExtension), pathExtension(nameWithExtension));
    if (found.empty()) {
        LOG_INFO("%s not exsit in mainBundle", nameWithExtension.c_str());
        return std::nullopt;
    }
    return found;
}

int64_t Path::folderSize(const std::string& path) {
    if (!exists(path)) {
        LOG_INFO("文件路径 不存在");
        return 0;
    }
    int64_t total = 0;
    // Sub-paths are relative and already reach every depth, so one flat loop is enough, but each
    // must be joined to the folder first: "a/b.txt" under "/x" is measured as "/x/a/b.txt".
    for (const auto& sub : files()->subpathsAtPath(path))
        total += fileSize(stringByAppendingPathComponent(path, sub));
    return total;
}

int64_t Path::fileSize(const std::string& path, NSError* error) {
    // A missing item returns here without a log line and leaves `error` untouched; `error` is
    // filled only when reading the attributes fails.
    if (!exists(path)) return 0;
    NSError failure;
    JsonValue attributes = files()->attributesOfItemAtPath(path, &failure);
    if (attributes.is_null()) {
        LOG_ERROR("%s", vsa_errorDescription(failure).c_str());
        setError(error, std::move(failure));
        return 0;
    }
    auto size = attributes.find(NSFileSize);
    // Checked before the conversion below, so an absent or non-numeric size counts as 0.
    if (size == attributes.end() || !size->is_number()) return 0;
    return size->get<int64_t>();
}
