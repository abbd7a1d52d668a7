#pragma once
// The contract of a cancel handle. A null handle stands for a finished task:
// cancelling a list of handles skips it, as cancelling a placeholder does
// nothing.
#include <memory>

class VSASupportCancel {
  public:
    virtual ~VSASupportCancel() = default;
    virtual void cancel() = 0;
};

using VSACancelHandle = std::shared_ptr<VSASupportCancel>;
