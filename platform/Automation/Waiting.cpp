/*
 * Waits for a query to match, in real or in virtual time, and saves pictures of the windows. A
 * picture is rendered into a temporary file, synced, closed and only then renamed, so the target
 * is not touched until the last step. Failures after the temporary file was made also remove it.
 */
#include "Automation/Waiting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Automation/ClockPump.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"

namespace automation {

bool waitFor(const Query& query, double realTimeout) {
    return runFor(realTimeout, [&] { return find(query) != nullptr; });
}

bool advanceUntilVisible(const Query& query, double maxVirtual) {
    return advanceVirtual(maxVirtual, [&] { return find(query) != nullptr; });
}

bool screenshot(const std::string& path) {
    return writeScreenshot(path, std::nullopt);
}

bool writeScreenshot(const std::string& path, std::optional<double> scale, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    auto app = UIApplication::existingApplication();
    if (!app) return fail("no application");
    if (path.empty()) return fail("no path");
    struct stat existing {};
    // lstat looks at a link itself and not at what it points to. ENOENT is accepted as a new file;
    // if the folder is what is absent, creating the temporary file fails below.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return fail("not a regular file");
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }
    // A new file of our own beside the target: mkostemp creates it
    // exclusively (never through a link) and owner-only.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/shot.png" gives "out/.shot.png.XXXXXX". Staying in the same folder keeps the rename
    // within one file system, where it replaces the target in one step.
    std::string temporary = folder + "." + base + ".XXXXXX";
    // The X's are overwritten in place, so from here on `temporary` holds the real name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    // Callers build `why` from errno before the call, so close and unlink cannot change the
    // reason.
    auto discard = [&](std::string why) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(why));
    };
    if (::fchmod(fd, 0600) < 0) return discard(std::strerror(errno));
    // The renderer writes by name: this name opens exactly the file made
    // above, whatever happens to its path meanwhile.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    UISnapshotOptions options;
    if (scale) options.scale = *scale;
    app->layoutWindows();
    if (!app->snapshotPNG(self, options)) return discard("no picture");
    // The data must reach the disk before the rename, or a crash could leave the target name on an
    // incomplete picture.
    if (::fsync(fd) < 0) return discard(std::strerror(errno));
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) < 0) {
        // Copied before unlink, which may set errno anew.
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return fail(why);
    }
    return true;
}

}  // namespace automation
