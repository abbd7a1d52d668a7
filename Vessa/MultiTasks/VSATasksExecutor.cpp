/*
 * Starts a list of tasks in index order and hands all their results to one completion when the
 * last has finished. run() copies the tasks and creates a shared Run; each task's done closure
 * goes through the serial queue into finish(), which fills the slot of its index. current_ marks
 * the run that counts, so done calls of a finished, cancelled or replaced run have no effect.
 * mutex_ guards the task list, the handles and the run's bookkeeping.
 */
#include "Vessa/MultiTasks/VSATasksExecutor.h"

#include "Foundation/NSUUID.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Dispatch/Dispatch.h"

// The state one run shares with its done closures.
struct VSATasksExecutor::Run {
    Completion completion;
    size_t remaining = 0;
    std::vector<std::any> results;
    // Lets a second done call for the same index be recognised, so remaining drops once per task.
    std::vector<bool> finished;
};

VSATasksExecutor::VSATasksExecutor()
    : queue_(Dispatch::queue()), name_(NSUUID::UUID().UUIDString()) {
    tasks_.reserve(4);
    taskIDs_.reserve(4);
}

VSATasksExecutor::~VSATasksExecutor() {
    LOG_INFO("%s", name_.c_str());
}

// Tasks belong in the list before run(), which works on a copy; the end of a run and cancel() both
// clear the list.
void VSATasksExecutor::addTask(Task task) {
    if (!task) return;
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

size_t VSATasksExecutor::taskCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::vector<VSACancelHandle> VSATasksExecutor::taskIDs() const {
    std::lock_guard lock(mutex_);
    return taskIDs_;
}

void VSATasksExecutor::run(Completion completion) {
    auto state = std::make_shared<Run>();
    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks = tasks_;
        // Without tasks no run starts and the completion is not called.
        if (tasks.empty()) return;
        state->completion = std::move(completion);
        state->remaining = tasks.size();
        // A JSON null stands in each slot until a value or an error replaces it.
        state->results.assign(tasks.size(), std::any(JsonValue(nullptr)));
        state->finished.assign(tasks.size(), false);
        // One slot per task from the start, so a task that finishes before
        // it returns its handle still has its slot.
        taskIDs_.assign(tasks.size(), nullptr);
        current_ = state;
    }
    // Weak references keep a task that holds on to its done closure from keeping the executor or
    // the run alive.
    Weak<VSATasksExecutor> weakSelf = weakFrom(this);
    std::weak_ptr<Run> weakRun = state;
    for (uint64_t i = 0; i < tasks.size(); ++i) {
        Done done = [weakSelf, weakRun](uint64_t index, Ref<VSAResult> result) {
            auto self = weakSelf.lock();
            auto run = weakRun.lock();
            if (!self || !run) return;
            // Bookkeeping of concurrent completions happens on the serial queue.
            dispatch_sync(self->queue_, [&] { self->finish(run, index, result); });
        };
        // Called without the lock, because a task may call done at once and finish() takes mutex_.
        VSACancelHandle handle = tasks[i](i, std::move(done));
        std::lock_guard lock(mutex_);
        // A task that has already finished has its placeholder in the slot, which this handle must
        // not overwrite; after the whole run has ended the list is empty and has no such slot.
        if (current_ == state && !state->finished[i]) taskIDs_[i] = std::move(handle);
    }
}

void VSATasksExecutor::finish(const std::shared_ptr<Run>& run, uint64_t index,
                              const Ref<VSAResult>& result) {
    Completion completion;
    std::vector<std::any> results;
    {
        std::lock_guard lock(mutex_);
        if (current_ != run || index >= run->finished.size() || run->finished[index]) return;
        run->finished[index] = true;
        --run->remaining;
        // A value wins over an error, and a result with neither leaves the null. Tasks giving 5,
        // an error and nothing yield [5, error, null].
        if (result) {
            if (result->value().has_value())
                run->results[index] = result->value();
            else if (result->error())
                run->results[index] = *result->error();
        }
        if (index < taskIDs_.size()) taskIDs_[index] = VSACancelableask::placeholder();
        if (run->remaining > 0) return;
        LOG_INFO("%s alltask finished", name_.c_str());
        // All state is reset and the completion moved out under the lock, then called after its
        // release, so the completion can use methods that lock, such as addTask().
        taskIDs_.clear();
        tasks_.clear();
        current_.reset();
        completion = std::move(run->completion);
        results = std::move(run->results);
    }
    if (completion) completion(VSAResult::resultWithValue(std::any(std::move(results))));
}

void VSATasksExecutor::cancel() {
    std::vector<VSACancelHandle> handles;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the list in one step, so a second cancel() finds no handles to cancel
        // again.
        handles.swap(taskIDs_);
        tasks_.clear();
        current_.reset();  // later done calls of this run are ignored
    }
    // Outside the lock: a handle may report its task finished while cancelling.
    for (auto& h : handles)
        if (h) h->cancel();
}
