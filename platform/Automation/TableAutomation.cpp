/*
 * Scrolls a table to a row, swipes across it and then asks the table itself whether that worked.
 * The swipe starts with the scroll, whose checks of thread, table and index path therefore serve
 * both calls.
 */
#include "Automation/TableAutomation.h"

#include "Automation/ClockPump.h"
#include "Automation/Gestures.h"
#include "Core/MainThreadChecker.h"
#include "UIKit/UITableView.h"

namespace automation {
namespace {
// How far in from the row's edges the swipe starts and ends.
constexpr CGFloat kSwipeEdgeMargin = 20;
constexpr double kSwipeSeconds = 0.25;
}  // namespace

bool scrollTableTo(const Ref<UITableView>& table, const NSIndexPath& indexPath) {
    if (PF_REQUIRE_MAIN("automation.scrollTableTo")) return false;
    if (!table || indexPath.section < 0 || indexPath.row < 0) return false;
    // The section is checked first, so the table is asked for a row count only in a section it
    // has.
    if (indexPath.section >= table->numberOfSections() ||
        indexPath.row >= table->numberOfRowsInSection(indexPath.section))
        return false;
    table->scrollToRowAtIndexPath(indexPath, UITableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    runPending();
    return table->cellForRowAtIndexPath(indexPath) != nullptr;
}

bool swipeToDelete(const Ref<UITableView>& table, const NSIndexPath& indexPath) {
    if (!scrollTableTo(table, indexPath) || !table->window()) return false;
    const CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(indexPath), nullptr);
    const CGFloat y = CGRectGetMidY(row);
    // In a row from x 0 to 320 the finger goes from 300 to 20 along the row's middle.
    swipe(CGPointMake(CGRectGetMaxX(row) - kSwipeEdgeMargin, y),
          CGPointMake(CGRectGetMinX(row) + kSwipeEdgeMargin, y), kSwipeSeconds);
    return table->indexPathForDeleteConfirmation() == indexPath;
}

}  // namespace automation
