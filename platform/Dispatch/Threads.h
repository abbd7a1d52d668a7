#pragma once
// Process-wide thread facts: the label the log formatter prints for the
// calling thread, and the shutdown that joins the platform's threads.
#include <string>

namespace platform {

// "main" on the main thread; else the label of the queue running the
// caller; else the thread's name (NSThread::setName); else its id as "0x…".
std::string currentThreadLabel();

// Joins the dispatch pool and drops the work not yet started (queued items,
// pending strand items). Threads start again lazily on the next dispatch.
void shutdown();

}  // namespace platform
