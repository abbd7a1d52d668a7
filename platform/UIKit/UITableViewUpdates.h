#pragma once
// The changes gathered between beginUpdates and endUpdates (internal to
// the table's files).
#include <cstdint>
#include <set>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "UIKit/UITableView.h"

struct UITableView::PendingUpdates {
    std::set<NSIndexPath> insertedRows;  // new paths
    std::set<NSIndexPath> deletedRows;   // old paths
    std::set<NSIndexPath> reloadedRows;  // old paths
    std::set<int64_t> insertedSections;  // new indexes
    std::set<int64_t> deletedSections;   // old indexes
    std::set<int64_t> reloadedSections;  // old indexes
};
