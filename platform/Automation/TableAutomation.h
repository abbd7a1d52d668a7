#pragma once
// Driving tables as a person would: bring a row on screen, and swipe a row
// to the left to show its delete button (a tap on that button, found by
// its title, then deletes).
#include "Core/NSObject.h"
#include "Foundation/NSIndexPath.h"

class UITableView;

namespace automation {

// Scrolls `table` (without animation) so the row is on screen, in the
// middle where the content allows. False for a null table or a row that
// does not exist.
bool scrollTableTo(const Ref<UITableView>& table, const NSIndexPath& indexPath);

// Brings the row on screen, then swipes it from near its right edge to
// near its left edge. True when the row's delete button shows.
bool swipeToDelete(const Ref<UITableView>& table, const NSIndexPath& indexPath);

}  // namespace automation
