#pragma once
// An observer that can be handed to a container to live as long as it, and
// disposed of explicitly.
#include <memory>
#include <vector>

class VSAObserver;
using VSAObserverBag = std::vector<std::shared_ptr<VSAObserver>>;

class VSAObserver {
  public:
    virtual ~VSAObserver() = default;
    // Appends this observer to `bag`, which then keeps it alive.
    virtual void host(VSAObserverBag& bag) = 0;
    // Stops observing for good; later calls do nothing.
    virtual void dispose() = 0;
};
