#pragma once
// Runs a group of asynchronous, cancellable tasks side by side and reports
// all their results at once, in task order, as one VSAResult whose value is
// a std::vector<std::any>: each slot the task's value, or its NSError.
//
// The completion runs on the executor's queue (one of the "file.read" pool),
// not on the main thread. A task must call its done closure once; a second
// call, a call for an unknown index, a call after cancel or after the
// executor is gone are ignored, so the completion comes at most once and
// only with every slot filled. A task may call done before it returns its
// handle. done must not be called on the executor's queue.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Vessa/MultiTasks/VSASupportCancel.h"
#include "Vessa/Result/VSAResult.h"

class VSATasksExecutor : public NSObject {
    PF_CLASS(VSATasksExecutor, NSObject)

  public:
    using Done = std::function<void(uint64_t index, Ref<VSAResult> result)>;
    using Task = std::function<VSACancelHandle(uint64_t index, Done done)>;
    using Completion = std::function<void(Ref<VSAResult> result)>;

    VSATasksExecutor();
    ~VSATasksExecutor() override;

    void addTask(Task task);
    // Starts every task added so far. With no tasks the completion never runs.
    void run(Completion completion);
    // Cancels every handle still held, forgets the tasks; no completion follows.
    void cancel();

    const dispatch_queue_t& queue() const { return queue_; }
    void setQueue(dispatch_queue_t queue) { queue_ = std::move(queue); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    size_t taskCount() const;
    // The handles of the current run (placeholders for finished tasks).
    std::vector<VSACancelHandle> taskIDs() const;

  private:
    struct Run;
    void finish(const std::shared_ptr<Run>& run, uint64_t index, const Ref<VSAResult>& result);

    dispatch_queue_t queue_;
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    std::vector<VSACancelHandle> taskIDs_;
    std::shared_ptr<Run> current_;  // the run in progress, if any
};
