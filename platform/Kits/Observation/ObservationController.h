#pragma once
// Key-value observations owned by one observer, typically a view that shows
// a model object: observe an object's keys with a block, stop observing one
// object or all of them, and stop everything when the controller dies. The
// observed objects are held weakly: an object that dies ends its
// observations quietly. Blocks run while the observer lives, on the thread
// that changed the value (as plain observing does), and get the observer
// back so they need not capture it.
#include <functional>
#include <string>
#include <vector>

#include "Core/KVO.h"
#include "Core/NSObject.h"

namespace kits {

class ObservationController {
  public:
    using Block = std::function<void(const Ref<NSObject>& observer, NSObject& object,
                                     const std::string& keyPath, const KVOChange& change)>;

    explicit ObservationController(Weak<NSObject> observer);
    ~ObservationController();
    ObservationController(const ObservationController&) = delete;
    ObservationController& operator=(const ObservationController&) = delete;

    // Observes each key of `keyPaths` on `object`. With KVOOptions::Initial
    // the block runs once per key before this returns. A null object or a
    // dead observer registers nothing.
    void observe(const Ref<NSObject>& object, const std::vector<std::string>& keyPaths,
                 KVOOptions options, Block block);
    void observe(const Ref<NSObject>& object, const std::string& keyPath, KVOOptions options,
                 Block block) {
        observe(object, std::vector<std::string>{keyPath}, options, std::move(block));
    }
    // Ends every observation of `object`.
    void unobserve(const Ref<NSObject>& object);
    void unobserveAll();

    // How many observations are live (their object still exists).
    size_t observationCount() const;

  private:
    struct Entry {
        Weak<NSObject> object;
        const NSObject* identity = nullptr;  // for unobserve after the object moved on
        KVOToken token;
    };
    Weak<NSObject> observer_;
    std::vector<Entry> entries_;
};

}  // namespace kits
