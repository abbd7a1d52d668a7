#pragma once
// An ordered set of non-negative indexes, kept as sorted, disjoint,
// non-adjacent ranges. A value type.
#include <cstdint>
#include <functional>
#include <vector>

#include "Foundation/NSStringUtil.h"

class NSIndexSet {
  public:
    NSIndexSet() = default;
    static NSIndexSet indexSet() { return {}; }
    static NSIndexSet indexSetWithIndex(uint64_t index);
    static NSIndexSet indexSetWithIndexesInRange(NSRange range);

    void addIndex(uint64_t index) { addIndexesInRange({index, 1}); }
    void addIndexesInRange(NSRange range);
    void removeIndex(uint64_t index) { removeIndexesInRange({index, 1}); }
    void removeIndexesInRange(NSRange range);

    bool containsIndex(uint64_t index) const;
    uint64_t count() const;
    // NSNotFound when empty.
    uint64_t firstIndex() const;
    uint64_t lastIndex() const;
    // Ascending; setting *stop ends the walk.
    void enumerateIndexes(const std::function<void(uint64_t index, bool* stop)>& block) const;
    std::vector<uint64_t> indexes() const;
    const std::vector<NSRange>& ranges() const { return ranges_; }

    bool operator==(const NSIndexSet&) const = default;

  private:
    std::vector<NSRange> ranges_;
};

// Inserts items[k] at the k-th index of `indexes` in ascending order, each
// index counting in the array as it grows (insertObjects:atIndexes:). Does
// nothing and returns false when the counts differ or an index lies past the
// end at its turn.
template <class T>
bool insertObjects(std::vector<T>& array, const std::vector<T>& items, const NSIndexSet& indexes) {
    const std::vector<uint64_t> at = indexes.indexes();
    if (at.size() != items.size()) return false;
    for (size_t k = 0; k < at.size(); ++k) {
        if (at[k] > array.size() + k) return false;
    }
    for (size_t k = 0; k < at.size(); ++k) {
        array.insert(array.begin() + static_cast<std::ptrdiff_t>(at[k]), items[k]);
    }
    return true;
}

// Removes the elements at `indexes` (removeObjectsAtIndexes:). Does nothing
// and returns false when an index lies past the end.
template <class T>
bool removeObjects(std::vector<T>& array, const NSIndexSet& indexes) {
    if (indexes.count() > 0 && indexes.lastIndex() >= array.size()) return false;
    std::vector<T> kept;
    kept.reserve(array.size() - indexes.count());
    for (size_t i = 0; i < array.size(); ++i) {
        if (!indexes.containsIndex(i)) kept.push_back(std::move(array[i]));
    }
    array = std::move(kept);
    return true;
}
