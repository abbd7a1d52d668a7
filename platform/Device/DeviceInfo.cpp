/*
 * Answers device queries from three sources: fixed strings, a replaceable machine name held in the
 * current Runtime, and an identifier file under the home directory. The system record starts as
 * the host's and has its machine field overwritten from the same name. The identifier is read back
 * and checked on each call, and replaced when its text is malformed.
 */
#include "Device/DeviceInfo.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUUID.h"
#include "Kits/Logging/LogFacade.h"

namespace platform {
namespace {

constexpr const char* kDefaultMachine = "iPhone10,1";
constexpr const char* kVendorIdFile = "Library/Preferences/identifierForVendor";

struct DeviceMachineState {
    std::mutex mutex;
    std::string machine = kDefaultMachine;
};

DeviceMachineState& machineState() {
    return Runtime::current().slot<DeviceMachineState>();
}

// "8-4-4-4-12" hexadecimal digits.
bool looksLikeUUID(const std::string& text) {
    // The size check comes first: 32 digits and 4 dashes make 36, so a stored text with a trailing
    // newline (37) is rejected.
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for negative char values other than EOF.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

std::string DeviceInfo::systemName() {
    return "iOS";
}
std::string DeviceInfo::systemVersion() {
    return "13.0";
}
std::string DeviceInfo::model() {
    return "iPhone";
}

std::string DeviceInfo::machine() {
    auto& s = machineState();
    std::lock_guard lock(s.mutex);
    return s.machine;
}

bool DeviceInfo::systemInformation(struct utsname* out) {
    if (!out || ::uname(out) != 0) return false;
    std::string m = machine();
    std::memset(out->machine, 0, sizeof out->machine);
    // Copying at most size - 1 bytes keeps the last zero from the memset, so a long name is cut
    // short but still terminated.
    std::strncpy(out->machine, m.c_str(), sizeof out->machine - 1);
    return true;
}

std::string DeviceInfo::identifierForVendor() {
    // One writer at a time, so two first callers cannot make two identifiers.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string path = stringByAppendingPathComponent(NSHomeDirectory(), kVendorIdFile);
    if (auto data = NSData::dataWithContentsOfFile(path)) {
        std::string stored = data->toString();
        // A malformed text falls through to the creation path below and is overwritten.
        if (looksLikeUUID(stored)) return stored;
        LOG_WARNING("the stored vendor identifier is unreadable; making a new one");
    }
    std::string fresh = NSUUID::UUID().UUIDString();
    // A folder that cannot be made fails the write just below, which reports.
    (void)NSFileManager::defaultManager()->createDirectoryAtPath(
        stringByDeletingLastPathComponent(path), true);
    NSError error;
    if (!NSData::fromString(fresh).writeToFile(path, true, &error)) {
        LOG_ERROR("cannot keep the vendor identifier: %s", error.localizedDescription.c_str());
        // Returning the fresh value here would hand out an identifier that the next call could not
        // reproduce.
        return {};
    }
    return fresh;
}

namespace testing {

void setDeviceMachine(std::string machine) {
    auto& s = machineState();
    std::lock_guard lock(s.mutex);
    s.machine = std::move(machine);
}

}  // namespace testing
}  // namespace platform
