#pragma once
// The run-loop source of the desktop window: while it runs, a timer thread
// posts `tick` to the main queue at most `rate` times a second of real
// time, never queueing a second one while the last has not run, so a busy
// main thread is not flooded and an idle one wakes only at the frame rate.
// It runs on the real clock whatever clock the app runs on: a person looks
// at the window in real time.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::display {

class FramePump {
  public:
    FramePump(double rate, std::function<void()> tick);
    // Stops the thread; a tick already queued does nothing.
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // Ticks that ran.
    uint64_t ticks() const;

  private:
    struct Shared {
        std::function<void()> tick;
        std::atomic<bool> queued{false};
        std::atomic<bool> stopped{false};
        std::atomic<uint64_t> ticks{0};
    };
    void run(double rate);

    std::shared_ptr<Shared> shared_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace platform::display
