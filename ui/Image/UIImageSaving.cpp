/*
 * Saves an image as a PNG under a name that no other save can hold. The image is encoded first, so
 * a failed encoding leaves no folder or file behind. A name is then built from the time and a
 * counter and claimed by creating an empty file, and the bytes are written to that path. A taken
 * name leads to another attempt, while any other error ends the save with nothing.
 */
#include "ui/Image/UIImageSaving.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "Core/Runtime.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "app/Tools/ZVDateTools.h"

namespace {

constexpr mode_t kCoverFileMode = 0600;
// Names tried before giving up when every one is taken (another process
// saving into the same folder at the same millisecond).
constexpr int kNameAttempts = 1000;

// The per-process counter that separates saves within one millisecond.
struct CoverNameCounter {
    std::mutex mutex;
    unsigned long next = 1;
};

unsigned long nextCounter() {
    auto& state = platform::Runtime::current().slot<CoverNameCounter>();
    // Saves may run on several threads; the lock gives each its own number.
    std::lock_guard lock(state.mutex);
    return state.next++;
}

std::string videoFolder() {
    const auto folders =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (folders.empty() || folders.front().empty()) return {};
    return stringByAppendingPathComponent(folders.front(), "video");
}

// Creates the file exclusively so no other save can take the name.
bool reserve(const std::string& path) {
    // O_EXCL makes the existence check and the creation one step, so two savers cannot both
    // succeed with one name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCoverFileMode);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::optional<std::string> saveImage(const UIImageRef& image) {
    const std::optional<NSData> png = UIImagePNGRepresentation(image);
    if (!png) return std::nullopt;
    const std::string folder = videoFolder();
    if (folder.empty()) return std::nullopt;
    if (!NSFileManager::defaultManager()->fileExistsAtPath(folder) &&
        !NSFileManager::defaultManager()->createDirectoryAtPath(folder, true))
        return std::nullopt;

    // The clock is read once so that the minute and the milliseconds belong to the same moment.
    const NSDate now = NSDate::date();
    const std::string minute = kb_formattedRechargeTimeString(now);
    // 65.5 seconds after the epoch is 65500 ms, which leaves 5500 and prints as 05500.
    const auto millisInMinute =
        static_cast<long>(std::fmod(std::floor(now.timeIntervalSince1970() * 1000), 60000.0));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "-%05ld-%lu.png", millisInMinute, nextCounter());
        const std::string path = folder + "/" + minute + suffix;
        if (!reserve(path)) {
            // errno is still the one from open, as reserve does nothing more after a failure.
            // Other errors would repeat for every name, so they are not retried.
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        platform::AtomicWriteOptions options;
        options.mode = kCoverFileMode;
        const std::string_view bytes(reinterpret_cast<const char*>(png->bytes()), png->length());
        // When the write fails, the file that claimed the name is removed so that no empty cover
        // stays behind.
        if (platform::writeFileAtomically(path, bytes, options) != 0) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}
