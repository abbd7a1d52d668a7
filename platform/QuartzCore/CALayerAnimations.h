#pragma once
// The animations attached to one layer: the engine behind
// CALayer::addAnimation. Each entry has an absolute begin and end on the
// platform clock; a main-loop timer at the end stops it (removing it when
// removedOnCompletion) and the delegate hears animationDidStop on the next
// turn. Removal, replacement under the same key and the layer's death stop
// an animation unfinished. Main thread only.
//
// A running animation's transactions may hold, through their completions,
// the very views whose layers hold the animation (a controller transition
// waits on its own views' slides). When the runtime ends, every animation
// still running is dropped without a word to its delegate or transactions,
// so nothing it holds outlives the runtime.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class CALayer;
class CAAnimation;

namespace platform::detail {

class TransactionGroup;

class LayerAnimations {
  public:
    LayerAnimations() = default;
    LayerAnimations(const LayerAnimations&) = delete;
    LayerAnimations& operator=(const LayerAnimations&) = delete;
    // Stops what is left, unfinished.
    ~LayerAnimations();

    // Stores `anim` (already the layer's copy) under `key`; an empty key
    // gets a unique one. Returns the key used.
    std::string add(const Weak<CALayer>& layer, Ref<CAAnimation> anim, std::string key);
    void remove(const std::string& key);
    void removeAll();
    Ref<CAAnimation> find(const std::string& key) const;
    std::vector<std::string> keys() const;
    bool empty() const { return entries_.empty(); }

    // Writes onto `presentation` (a copy of the layer's model) the value of
    // every property animation at media time `now`, in the order added.
    void applyTo(CALayer& presentation, double now) const;
    // The end timer of `anim` fired.
    void reachedEnd(const CAAnimation* anim);
    // Drops every animation with its timer, telling no one (the runtime is
    // ending: nothing may run any more).
    void abandon();

  private:
    struct Entry {
        std::string key;
        Ref<CAAnimation> anim;
        uint64_t timer = 0;
        bool stopped = false;
        std::vector<std::shared_ptr<TransactionGroup>> groups;
    };
    // Tells the delegate and the transactions on a later turn (once).
    static void notifyStopped(Entry& entry, bool finished);

    std::vector<Entry> entries_;
    uint64_t nextKey_ = 1;
};

}  // namespace platform::detail
