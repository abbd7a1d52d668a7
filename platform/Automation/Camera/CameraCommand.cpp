#include "Automation/Camera/CameraCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "AVFoundation/CaptureCamera.h"
#include "Automation/ControlCommands.h"
#include "Foundation/NSData.h"

namespace automation {
namespace {

// Far above any photo; a bigger file is not a picture for the camera.
constexpr off_t kMaxPicture = 64 << 20;

// The bytes of a regular file, or why not. The path comes from outside the
// program: a pipe or a device is refused before anything reads from it, so
// it cannot block the main thread.
std::string readPicture(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) < 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "not a regular file: " + path;
    else if (info.st_size > kMaxPicture)
        why = "too large for a picture: " + path;
    if (why.empty()) {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return why;
}

}  // namespace

void installCameraCommand() {
    setControlCommandHook("camera", [](const JsonValue& command) -> std::string {
        using platform::testing::Camera;
        if (auto show = command.find("show"); show != command.end()) {
            const std::string path = show->get<std::string>();
            std::vector<uint8_t> bytes;
            if (std::string why = readPicture(path, bytes); !why.empty()) return why;
            if (!Camera::present(NSData(std::move(bytes)))) return "not a picture: " + path;
            return {};
        }
        CGRect where = CGRectZero;
        if (auto rect = command.find("rect"); rect != command.end())
            where = CGRectMake((*rect)[0].get<double>(), (*rect)[1].get<double>(),
                               (*rect)[2].get<double>(), (*rect)[3].get<double>());
        if (!Camera::showCode(command.at("code").get<std::string>(), where))
            return "the text fits no QR code";
        return {};
    });
}

}  // namespace automation
