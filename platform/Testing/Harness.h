#pragma once
// The per-test harness. One RAII object per test sets up the main thread, a
// VirtualClock, a fresh temporary sandbox home ($PHONECLIENT_HOME), the
// forced-online network ($PHONECLIENT_NETWORK=online), the time
// zone (Asia/Shanghai) and locale (zh_CN), a runtime of its own (so every
// piece of process-wide state starts fresh) and the recording assertion
// handler; its destructor fails the test on assertion failures the test did
// not clear, shuts the platform threads down, ends the test's runtime and
// restores the clock, environment, zone and locale, then removes the
// temporary home.
#include <functional>
#include <memory>
#include <string>

namespace platform::testing {

class Harness {
  public:
    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The temporary sandbox home of this test.
    const std::string& home() const { return home_; }

  private:
    struct Saved;
    std::string home_;
    std::unique_ptr<Saved> saved_;
};

// Runs main-queue items and due timers at the current virtual time until
// none remain, waiting (real time, capped) for background work in flight to
// finish and post back. Reaching the cap fails the test, naming the pending work.
void runUntilIdle();
// runUntilIdle(); then jumps virtual time from due timer to due timer up to
// now + seconds, running until idle after each; ends at exactly now + seconds.
void advance(double seconds);
// Like advance, but stops as soon as `pred` holds. True when it held.
[[nodiscard]] bool advanceUntil(const std::function<bool()>& pred, double maxVirtualSeconds);
// Never moves virtual time: runs the main loop and waits for posts from real
// I/O until `pred` holds or the real timeout passes. True when it held.
[[nodiscard]] bool waitFor(const std::function<bool()>& pred, double realTimeoutSeconds = 10);

// Time zone and locale for the rest of the test (ICU default and TZ).
void setTimeZone(const std::string& name);
void setLocale(const std::string& identifier);

// The real-time cap runUntilIdle waits for background work (10 s unless a
// test lowers it; each Harness puts it back).
void setIdleCap(double realSeconds);

}  // namespace platform::testing
