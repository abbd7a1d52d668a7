#pragma once
// A (section, row) pair addressing a row of a table or an item of a
// collection; `item` is the same place as `row`.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

struct NSIndexPath {
    int64_t section = 0;
    int64_t row = 0;

    int64_t item() const { return row; }
    static NSIndexPath indexPathForRow(int64_t row, int64_t section) { return {section, row}; }
    static NSIndexPath indexPathForItem(int64_t item, int64_t section) { return {section, item}; }

    // Ordered by section, then row.
    auto operator<=>(const NSIndexPath&) const = default;
};

template <>
struct std::hash<NSIndexPath> {
    size_t operator()(const NSIndexPath& p) const noexcept {
        const size_t h = std::hash<int64_t>{}(p.section);
        return h ^ (std::hash<int64_t>{}(p.row) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
