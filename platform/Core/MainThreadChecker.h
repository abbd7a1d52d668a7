#pragma once
// The main-thread rule for UI mutators. Each mutator of a view, layer,
// controller or the application starts with
//
//   if (PF_REQUIRE_MAIN("setNeedsLayout")) return;
//
// On the main thread PF_REQUIRE_MAIN is false and the mutator goes on. Off
// the main thread it reports MainThreadChecker::violation(op) and is true,
// so the mutator drops the operation. The default handler writes one stderr
// line naming the operation and then fails an assertion (tests record it);
// the app may install its own handler.
#include <functional>
#include <string>

#include "Core/MainThread.h"

class MainThreadChecker {
  public:
    using Handler = std::function<void(const char* operation)>;

    // Installs `handler`; nullptr restores the default.
    static void setViolationHandler(Handler handler);
    // Reports an off-main call of `operation` to the installed handler.
    static void violation(const char* operation);
    // True (after reporting) when called off the main thread.
    [[nodiscard]] static bool requireMain(const char* operation) {
        if (platform::isMainThread()) return false;
        violation(operation);
        return true;
    }
};

#define PF_REQUIRE_MAIN(op) (::MainThreadChecker::requireMain(op))
