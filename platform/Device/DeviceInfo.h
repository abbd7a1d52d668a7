#pragma once
// Facts about the device the client believes it runs on: the names and
// version the phone's system reports, its hardware identifier, and the
// vendor identifier kept in the sandbox so that it stays the same for the
// life of the installation.
#include <string>

struct utsname;

namespace platform {

class DeviceInfo {
  public:
    static std::string systemName();     // "iOS"
    static std::string systemVersion();  // "13.0"
    static std::string model();          // "iPhone"
    // The hardware identifier; "iPhone10,1" (a 375 x 667 point phone, like
    // the default screen) unless a test sets another.
    static std::string machine();
    // The system-information record: the host's own uname(), except that
    // the machine field holds machine(), as it would on the phone. False
    // when uname fails or `out` is null.
    static bool systemInformation(struct utsname* out);
    // An upper-case UUID text, made on first use and kept in
    // Library/Preferences of the sandbox home, so it survives a restart.
    // Empty when the sandbox cannot be written.
    static std::string identifierForVendor();
};

namespace testing {
// Sets the hardware identifier until the test ends.
void setDeviceMachine(std::string machine);
}  // namespace testing

}  // namespace platform
