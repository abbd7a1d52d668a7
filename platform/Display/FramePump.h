#pragma once
// The frame clock of the desktop window: `tick` runs on the main thread at
// most `rate` times a second of real time, and an idle main thread wakes
// only at that rate. It is a run-loop source, not a post or a timer: the
// loop does not count a frame as work, so code that turns the loop until
// nothing is left (typed keys, a wait of the control socket) is not kept
// turning forever by a window that draws slower than its frame rate on a
// busy machine. It runs on the real clock whatever clock the app runs on: a
// person looks at the window in real time. Main thread only.
//
// A pump whose tick answers whether the frame did anything (input, a
// change, a picture shown) slows down once its frames have done nothing
// for a while: it then ticks at the idle rate, and at once when the watched
// descriptor (the desktop's connection) has input, so an idle window costs
// a few wake-ups a second and a click is still taken at once. The first
// frame that does something brings the full rate back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::display {

class FramePump {
  public:
    FramePump(double rate, std::function<void()> tick);
    struct Idle {
        double rate = 10;         // ticks a second while idle
        double afterSeconds = 1;  // of frames that did nothing
    };
    FramePump(double rate, std::function<bool()> tick, Idle idle);
    // Removes the source; a frame that is running finishes, no other comes.
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // A descriptor whose input ends an idle wait at once (-1: none).
    void watch(int fd);
    // Whether the pump is at its idle rate.
    bool idle() const;

    // Ticks that ran.
    uint64_t ticks() const;

  private:
    class Source;
    std::shared_ptr<Source> source_;
    std::string name_;
};

}  // namespace platform::display
