/*
 * Implements real and virtual time and holds the installed clock. Readers take it through an
 * atomic raw pointer without locking; setClock serialises installers with a mutex and keeps
 * replaced clocks, so a reference obtained from clock() outlives a switch.
 */
#include "Core/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform {

int64_t RealClock::monotonicNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double RealClock::wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

VirtualClock::VirtualClock(double startWallSeconds) : startWall_(startWallSeconds) {}

int64_t VirtualClock::monotonicNs() const {
    return nowNs_.load();
}

double VirtualClock::wallSeconds() const {
    // Derived from the monotonic count, so the two cannot drift apart: a start of 100 s and
    // 1,500,000,000 ns give 101.5.
    return startWall_ + double(monotonicNs()) / 1e9;
}

void VirtualClock::advanceNs(int64_t ns) {
    if (ns > 0) nowNs_.fetch_add(ns);
}

void VirtualClock::advanceToNs(int64_t ns) {
    int64_t cur = nowNs_.load();
    // A failed exchange reloads cur, so the loop ends without a change once another thread has
    // moved time to ns or beyond.
    while (ns > cur && !nowNs_.compare_exchange_weak(cur, ns)) {
    }
}

namespace {
std::mutex g_mutex;
std::shared_ptr<Clock> g_clock = std::make_shared<RealClock>();
std::atomic<Clock*> g_raw{g_clock.get()};
}  // namespace

Clock& clock() {
    return *g_raw.load(std::memory_order_acquire);
}

void setClock(std::shared_ptr<Clock> c) {
    std::lock_guard lock(g_mutex);
    if (!c) c = std::make_shared<RealClock>();
    // The previous clock stays alive: a thread may be reading it right now,
    // and clocks are tiny.
    static std::vector<std::shared_ptr<Clock>> retired;
    retired.push_back(g_clock);
    g_clock = std::move(c);
    // Published last, with release order to match the acquire in clock(), so a reader that sees
    // the pointer also sees a fully built clock.
    g_raw.store(g_clock.get(), std::memory_order_release);
}

VirtualClock* virtualClock() {
    return dynamic_cast<VirtualClock*>(&clock());
}

}  // namespace platform
