#include "Core/MainThread.h"

#include <atomic>

namespace {
// Static initialisation runs on the thread that starts the process.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};
}  // namespace

namespace platform {
bool isMainThread() {
    return std::this_thread::get_id() == g_mainThread.load();
}
std::thread::id mainThreadId() {
    return g_mainThread.load();
}
void setMainThread(std::thread::id id) {
    g_mainThread.store(id);
}
}  // namespace platform
