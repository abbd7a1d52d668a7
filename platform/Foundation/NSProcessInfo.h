#pragma once
// Facts about the running process, and the one way the app ends itself.
#include <functional>
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"

class NSProcessInfo : public NSObject {
    PF_CLASS(NSProcessInfo, NSObject)
  public:
    static Ref<NSProcessInfo> processInfo();

    // The executable's name ("foundation_services_tests", "PhoneClient").
    std::string processName() const;
    int processIdentifier() const;
    // The environment as {name: value} strings.
    JsonValue environment() const;
};

namespace platform {
// Registers work that must run before the process ends (flushing a store
// queue and the like). Hooks run once, in registration order.
void addShutdownHook(std::string name, std::function<void()> fn);
// Runs the shutdown hooks, then ends the process with `code`. Under a test's
// exit interceptor the interceptor gets the code instead and this returns.
void exitProcess(int code);
}  // namespace platform

namespace platform::testing {
// Intercepts exitProcess for the rest of the test (nullptr: exit for real).
// The interceptor and any pending shutdown hooks end with the runtime.
void setExitInterceptor(std::function<void(int code)> interceptor);
}  // namespace platform::testing
