/*
 * Keeps a set of indexes as half-open ranges that are sorted, non-empty and separated by gaps.
 * Adding and removing rebuild the range list in one pass and restore that form, and the queries
 * rely on it: lookup by binary search, the ends from the first and last range. Equal sets
 * therefore also have equal range lists.
 */
#include "Foundation/NSIndexSet.h"

#include <algorithm>

NSIndexSet NSIndexSet::indexSetWithIndex(uint64_t index) {
    NSIndexSet s;
    s.addIndex(index);
    return s;
}

NSIndexSet NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
    NSIndexSet s;
    s.addIndexesInRange(range);
    return s;
}

void NSIndexSet::addIndexesInRange(NSRange range) {
    if (range.length == 0 || range.location >= NSNotFound) return;
    uint64_t lo = range.location;
    // The length is clamped before the addition so a huge one cannot inflate the sum. The outer
    // min ends the range at NSNotFound, so that value never becomes a member.
    uint64_t hi = std::min(NSNotFound, range.location + std::min(range.length, NSNotFound));
    // Absorb every range that overlaps or touches [lo, hi).
    std::vector<NSRange> out;
    out.reserve(ranges_.size() + 1);
    bool placed = false;
    for (const NSRange& r : ranges_) {
        // Strict comparisons here and below let touching ranges merge: adding [4, 8) to [2, 4) and
        // [8, 10) widens lo to 2, then hi to 10, leaving the single range [2, 10).
        if (r.max() < lo) {
            out.push_back(r);
        } else if (r.location > hi) {
            if (!placed) out.push_back({lo, hi - lo}), placed = true;
            out.push_back(r);
        } else {
            lo = std::min(lo, r.location);
            hi = std::max(hi, r.max());
        }
    }
    // Reached unplaced when no range lies beyond hi, as with an empty set.
    if (!placed) out.push_back({lo, hi - lo});
    ranges_ = std::move(out);
}

void NSIndexSet::removeIndexesInRange(NSRange range) {
    if (range.length == 0) return;
    const uint64_t lo = range.location;
    const uint64_t hi = range.location + std::min(range.length, NSNotFound);
    std::vector<NSRange> out;
    out.reserve(ranges_.size() + 1);
    for (const NSRange& r : ranges_) {
        if (r.max() <= lo || r.location >= hi) {
            out.push_back(r);
            continue;
        }
        // Both parts can survive: removing [4, 6) from [2, 10) leaves [2, 4) and [6, 10).
        if (r.location < lo) out.push_back({r.location, lo - r.location});
        if (r.max() > hi) out.push_back({hi, r.max() - hi});
    }
    ranges_ = std::move(out);
}

bool NSIndexSet::containsIndex(uint64_t index) const {
    // Finds the first range starting after `index`; only the one before it can hold the index.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                               [](uint64_t i, const NSRange& r) { return i < r.location; });
    if (it == ranges_.begin()) return false;
    --it;
    return index < it->max();
}

uint64_t NSIndexSet::count() const {
    uint64_t n = 0;
    for (const NSRange& r : ranges_) n += r.length;
    return n;
}

uint64_t NSIndexSet::firstIndex() const {
    return ranges_.empty() ? NSNotFound : ranges_.front().location;
}

uint64_t NSIndexSet::lastIndex() const {
    return ranges_.empty() ? NSNotFound : ranges_.back().max() - 1;
}

void NSIndexSet::enumerateIndexes(const std::function<void(uint64_t, bool*)>& block) const {
    if (!block) return;
    bool stop = false;
    for (const NSRange& r : ranges_) {
        // The block must not change this set, since the loop is walking ranges_.
        for (uint64_t i = r.location; i < r.max(); ++i) {
            block(i, &stop);
            if (stop) return;
        }
    }
}

std::vector<uint64_t> NSIndexSet::indexes() const {
    std::vector<uint64_t> out;
    enumerateIndexes([&](uint64_t i, bool*) { out.push_back(i); });
    return out;
}
