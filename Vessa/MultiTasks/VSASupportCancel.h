#pragma once
// The contract of a cancel handle, and the placeholder that stands for a
// finished task: cancelling it does nothing, so a list of handles that holds
// placeholders can still be cancelled as a whole. A null handle is skipped
// the same way.
#include <memory>

class VSASupportCancel {
  public:
    virtual ~VSASupportCancel() = default;
    virtual void cancel() = 0;
};

using VSACancelHandle = std::shared_ptr<VSASupportCancel>;

// The placeholder: answers cancel by doing nothing.
class VSACancelableask final : public VSASupportCancel {
  public:
    void cancel() override {}
    // A new placeholder (it holds nothing, so one per slot costs nothing).
    static VSACancelHandle placeholder() { return std::make_shared<VSACancelableask>(); }
};
