/*
 * Keeps each thread's object in a thread-local reference, so reaching it needs no lock;
 * currentThread() fills it on first use.
 */
#include "Foundation/RunLoop/NSThread.h"

#include "Core/MainThread.h"

namespace {
thread_local Ref<NSThread> t_thread;
}

bool NSThread::isMainThread() {
    return platform::isMainThread();
}

Ref<NSThread> NSThread::currentThread() {
    if (!t_thread) t_thread = alloc<NSThread>();
    return t_thread;
}

namespace platform::detail {
std::string currentThreadName() {
    return t_thread ? t_thread->name() : std::string();
}
void resetCurrentThreadObject() {
    t_thread.reset();
}
}  // namespace platform::detail
