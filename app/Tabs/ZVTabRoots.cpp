#include "app/Tabs/ZVTabRoots.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "Vessa/Dispatch/Dispatch.h"

void ZVTabListVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle(screenTitle());
    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(view()->bounds());
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView_);
}

// On the next turn of the main loop: the tab bar is made inside the launch,
// before the launch observes token failures, and a refused session must
// still bring back the login screen.
void ZVGroupRootVc::init() {
    ZVTabListVc::init();
    Dispatch::async([] { ZVGroupListArarryModel::onlyGetGroupData(); });
}
