// Batched row and section changes: the count check, then the model is
// rebuilt keeping the cells and measured heights of rows that only moved.
#include <algorithm>
#include <cinttypes>

#include "Core/MainThreadChecker.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewUpdates.h"

namespace {
// record keeps this many of the latest changes; the 65th pushes out the oldest.
constexpr size_t kRecordedUpdatesKept = 64;

// Old indexes that survive (not in `removed`) in order, matched with the
// new indexes not in `added` in order: position i of the result is the new
// index of old index i, or -1 when it is gone.
std::vector<int64_t> survivorMap(int64_t oldCount, int64_t newCount,
                                 const std::set<int64_t>& removed, const std::set<int64_t>& added) {
    // Every entry starts as gone, and a negative count gives an empty map.
    std::vector<int64_t> map(size_t(std::max<int64_t>(oldCount, 0)), -1);
    int64_t next = 0;
    // With 5 old and 5 new items, old 1 removed and new 0 added, next skips 0, so old 0 becomes 1,
    // old 1 stays -1, and old 2, 3 and 4 keep their numbers.
    for (int64_t o = 0; o < oldCount; ++o) {
        if (removed.count(o)) continue;
        while (added.count(next)) ++next;
        // Reached when the counts do not agree. The section map is built before such an error is
        // acted on, so the leftover items stay -1 rather than point past the end.
        if (next >= newCount) break;
        map[size_t(o)] = next++;
    }
    return map;
}
}  // namespace

void UITableView::record(RecordedUpdate::Kind kind, std::vector<NSIndexPath> rows,
                         std::vector<int64_t> sections, UITableViewRowAnimation animation) {
    recorded_.push_back({kind, std::move(rows), std::move(sections), animation});
    if (recorded_.size() > kRecordedUpdatesKept) recorded_.erase(recorded_.begin());
}

void UITableView::beginUpdates() {
    if (PF_REQUIRE_MAIN("UITableView.beginUpdates")) return;
    // Only the outermost call opens a batch; nested ones add to the same sets.
    if (updateDepth_++ == 0) pending_ = std::make_unique<PendingUpdates>();
}

void UITableView::endUpdates() {
    if (PF_REQUIRE_MAIN("UITableView.endUpdates")) return;
    // Returns before the count is lowered, so an unmatched call cannot make the depth negative and
    // upset later batches.
    if (updateDepth_ == 0) {
        NSAssert(false, "endUpdates without beginUpdates");
        return;
    }
    if (--updateDepth_ > 0) return;
    applyUpdates();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                         UITableViewRowAnimation animation) {
    // Each change method wraps itself in a begin and end pair. Called alone it is applied at once;
    // inside a caller's batch it waits for the outer endUpdates.
    beginUpdates();
    // There is no batch to add to when beginUpdates returned early on its thread check. The set
    // counts a path given twice once, which the row arithmetic in applyUpdates relies on.
    if (pending_) pending_->insertedRows.insert(paths.begin(), paths.end());
    record(RecordedUpdate::Kind::InsertRows, paths, {}, animation);
    endUpdates();
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                         UITableViewRowAnimation animation) {
    beginUpdates();
    // Deleting row 0 and inserting row 0 in one batch replaces that row: of three old rows, 1 and
    // 2 keep their places.
    if (pending_) pending_->deletedRows.insert(paths.begin(), paths.end());
    record(RecordedUpdate::Kind::DeleteRows, paths, {}, animation);
    endUpdates();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                         UITableViewRowAnimation animation) {
    beginUpdates();
    // A reload does not enter the row counts; it only makes newPathOf treat the row as gone.
    if (pending_) pending_->reloadedRows.insert(paths.begin(), paths.end());
    record(RecordedUpdate::Kind::ReloadRows, paths, {}, animation);
    endUpdates();
}

void UITableView::insertSections(const std::vector<int64_t>& sections,
                                 UITableViewRowAnimation animation) {
    beginUpdates();
    if (pending_) pending_->insertedSections.insert(sections.begin(), sections.end());
    record(RecordedUpdate::Kind::InsertSections, {}, sections, animation);
    endUpdates();
}

void UITableView::deleteSections(const std::vector<int64_t>& sections,
                                 UITableViewRowAnimation animation) {
    beginUpdates();
    // The rows of a deleted section need not be listed, because its row map stays empty.
    if (pending_) pending_->deletedSections.insert(sections.begin(), sections.end());
    record(RecordedUpdate::Kind::DeleteSections, {}, sections, animation);
    endUpdates();
}

void UITableView::reloadSections(const std::vector<int64_t>& sections,
                                 UITableViewRowAnimation animation) {
    beginUpdates();
    if (pending_) pending_->reloadedSections.insert(sections.begin(), sections.end());
    record(RecordedUpdate::Kind::ReloadSections, {}, sections, animation);
    endUpdates();
}

// Checks the batch against the data source's new counts, then carries over what survived. No cell
// or model entry is touched until all checks have passed, so a bad batch can fall back to a full
// reload.
void UITableView::applyUpdates() {
    // Taken out of the member first, so the batch is closed, while the sets live on for newPathOf,
    // which refers to them until the end.
    std::unique_ptr<PendingUpdates> u = std::move(pending_);
    if (!u) return;
    postDataWillChange();
    // A table that has not read its data yet has nothing to compare with:
    // it reads the current counts.
    if (reloadPending_) {
        ensureModel();
        layoutTable();
        return;
    }
    auto ds = dataSource();
    const int64_t oldSections = int64_t(sections_.size());
    // No data source means no sections, no answer means one, and a negative answer counts as zero.
    const int64_t newSections =
        ds ? std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this).value_or(1)) : 0;

    // The check: every count must follow from what was said.
    std::string problem;
    // With 3 sections before, 1 deleted and 2 inserted, the data source must now report 4.
    const int64_t expectedSections =
        oldSections - int64_t(u->deletedSections.size()) + int64_t(u->insertedSections.size());
    if (expectedSections != newSections) {
        problem = "invalid number of sections: " + std::to_string(newSections) +
                  " after the update, " + std::to_string(oldSections) + " before, " +
                  std::to_string(u->insertedSections.size()) + " inserted, " +
                  std::to_string(u->deletedSections.size()) + " deleted";
    }
    const std::vector<int64_t> sectionMap =
        survivorMap(oldSections, newSections, u->deletedSections, u->insertedSections);
    // One map for each old section. A map left empty means that none of the section's rows carries
    // over.
    std::vector<std::vector<int64_t>> rowMaps(static_cast<size_t>(oldSections));
    for (int64_t os = 0; problem.empty() && os < oldSections; ++os) {
        const int64_t ns = sectionMap[size_t(os)];
        // Deleted and reloaded sections are skipped, so their row counts are not checked.
        if (ns < 0 || u->reloadedSections.count(os)) continue;
        // Deletions are matched by the old section number and insertions by the new one. If a
        // section is inserted at 0, old section 0 becomes 1: its deleted rows are listed under 0
        // and its inserted rows under 1.
        std::set<int64_t> deleted, inserted;
        for (const auto& p : u->deletedRows)
            if (p.section == os) deleted.insert(p.row);
        for (const auto& p : u->insertedRows)
            if (p.section == ns) inserted.insert(p.row);
        const int64_t before = sections_[size_t(os)].rows;
        // The data source cannot be null here: without one newSections is 0, every section maps to
        // -1 and the loop has moved on.
        const int64_t after = std::max<int64_t>(0, ds->numberOfRowsInSection(*this, ns));
        // With 5 rows before, 2 inserted and 1 deleted, the section must now have 6.
        const int64_t expected = before + int64_t(inserted.size()) - int64_t(deleted.size());
        if (after != expected) {
            problem = "invalid number of rows in section " + std::to_string(ns) + ": " +
                      std::to_string(after) + " after the update, " + std::to_string(before) +
                      " before, " + std::to_string(inserted.size()) + " inserted, " +
                      std::to_string(deleted.size()) + " deleted";
            break;
        }
        rowMaps[size_t(os)] = survivorMap(before, after, deleted, inserted);
    }
    if (!problem.empty()) {
        NSAssert(false, "Invalid update: %s; the table reloads", problem.c_str());
        // Makes ensureModel read everything again, so the table shows the data source's current
        // state and not the rejected batch.
        reloadPending_ = true;
        ensureModel();
        layoutTable();
        return;
    }

    // Where each old row went (reloaded rows count as gone: they are asked
    // again), and the way back for the heights.
    auto newPathOf = [&](const NSIndexPath& old) -> std::optional<NSIndexPath> {
        if (old.section < 0 || old.section >= oldSections) return std::nullopt;
        const auto& map = rowMaps[size_t(old.section)];
        // An empty map fails the size test, which is how rows of deleted and reloaded sections
        // come out as gone.
        if (old.row < 0 || old.row >= int64_t(map.size()) || map[size_t(old.row)] < 0)
            return std::nullopt;
        if (u->reloadedRows.count(old)) return std::nullopt;
        return NSIndexPath{sectionMap[size_t(old.section)], map[size_t(old.row)]};
    };
    // Built through newPathOf, so inserted and reloaded rows have no entry.
    std::map<NSIndexPath, NSIndexPath> backTo;
    for (int64_t os = 0; os < oldSections; ++os)
        for (int64_t r = 0; r < int64_t(rowMaps[size_t(os)].size()); ++r)
            if (auto now = newPathOf({os, r})) backTo[*now] = {os, r};

    // Cells of rows that only moved stay on screen under their new paths.
    std::map<NSIndexPath, Ref<UITableViewCell>> moved;
    auto d = delegate();
    for (auto& [path, cell] : visible_) {
        if (auto now = newPathOf(path)) {
            moved[*now] = cell;
        } else {
            // The cell is handed back for reuse before the delegate hears of it; the reference in
            // visible_ holds it until the loop is over.
            enqueueCell(cell);
            if (d) d->didEndDisplayingCell(*this, *cell, path);
        }
    }
    visible_.clear();
    const std::optional<NSIndexPath> selectedBefore = selected_;
    selected_.reset();
    if (selectedBefore) {
        // The selection follows its row: with row 1 deleted, selected row 4 becomes row 3. If the
        // row was deleted or reloaded, the selection is dropped without a delegate call.
        if (auto now = newPathOf(*selectedBefore)) selected_ = now;
    }
    highlighted_.reset();
    // Paths have shifted under the finger, so the touch is forgotten: touchesEnded then finds no
    // row, and a pending highlight timer does nothing.
    touchRow_.reset();
    // For each new path the lookup gives the old one, whose measured height still holds, or
    // nothing when the row has to be measured afresh.
    rebuildModel([&backTo](const NSIndexPath& p) -> std::optional<NSIndexPath> {
        auto it = backTo.find(p);
        if (it == backTo.end()) return std::nullopt;
        return it->second;
    });
    // Put back before the layout, so that it finds the surviving cells under their new paths.
    visible_ = std::move(moved);
    layoutTable();
}
