#pragma once
// Which thread is "main": the thread that started the process, or the one a
// test or UIApplicationMain declares.
#include <thread>

namespace platform {
bool isMainThread();
std::thread::id mainThreadId();
// Declares the calling thread (or `id`) the main thread.
void setMainThread(std::thread::id id = std::this_thread::get_id());
}  // namespace platform
