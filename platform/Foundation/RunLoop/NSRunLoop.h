#pragma once
// The main run loop. Only the main thread has one. Each turn runs the posted
// closures present at its start, then the due timers, then the commit hooks.
// With a real clock run() sleeps until the next timer or post; with a
// virtual clock time moves only when the test driver moves it.
#include <optional>
#include <string_view>

#include "Core/NSObject.h"

class NSTimer;

using NSRunLoopMode = std::string_view;
// Modes are accepted and collapse into one: nothing here pauses timers
// while the user drags.
inline constexpr NSRunLoopMode NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr NSRunLoopMode NSRunLoopCommonModes = "kCFRunLoopCommonModes";
inline constexpr NSRunLoopMode UITrackingRunLoopMode = "UITrackingRunLoopMode";

class NSRunLoop : public NSObject {
    PF_CLASS(NSRunLoop, NSObject)

  public:
    static Ref<NSRunLoop> mainRunLoop();
    // The main run loop. Off the main thread this is reported through the
    // assertion handler (no other thread has a loop) and still returns it.
    static Ref<NSRunLoop> currentRunLoop();

    // Schedules `timer` at its fire date; a timer already scheduled or
    // invalidated is left alone. nullptr does nothing.
    void addTimer(const Ref<NSTimer>& timer, NSRunLoopMode mode = NSDefaultRunLoopMode);

    // Turns until platform::requestTermination().
    void run();
    // Turns until the wall clock reaches `secondsSince1970` (an NSDate's
    // time interval since 1970) or termination is requested. With a virtual
    // clock it runs the work ready now and returns: only the driver moves
    // virtual time.
    void runUntilDate(double secondsSince1970);
};

namespace platform {
// Ends NSRunLoop::run() with `code` (the app's exit code).
void requestTermination(int code);
// The code passed to requestTermination, if it was called.
std::optional<int> terminationCode();
}  // namespace platform
