#pragma once
// A watch on the main thread for development runs. It does nothing unless
// the environment sets PHONECLIENT_PERF_LOG=1; then a watcher thread asks
// the main queue for a turn every 50 ms of real time and logs each time
// the main thread took longer than 100 ms to answer. It stops when the
// runtime ends.
namespace kits {

class PerformanceMonitor {
  public:
    static constexpr double kStallSeconds = 0.1;
    // Starts the watch once per runtime (later calls do nothing). Returns
    // whether the watch runs.
    static bool start();
    // Stalls seen since start.
    static int stallCount();
};

}  // namespace kits
