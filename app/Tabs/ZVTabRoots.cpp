/*
 * Shows a subclass's title over a table that resizes with the screen and has no rows, since no
 * data source is set here.
 */
#include "app/Tabs/ZVTabRoots.h"

#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

void ZVTabListVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle(screenTitle());
    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(view()->bounds());
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView_);
}
