#include "app/Tabs/ZVTabRoots.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Login/ZVLoginVc.h"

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
void ZVFriendRootVc::init() {
    ZVTabListVc::init();
    Dispatch::async([] { ZVFriendListArarryModel::onlyGetFriendListData(); });
}

void ZVGroupRootVc::init() {
    ZVTabListVc::init();
    Dispatch::async([] { ZVGroupListArarryModel::onlyGetGroupData(); });
}

void ZVMeRootVc::init() {
    ZVTabListVc::init();
    const Weak<ZVMeRootVc> weakSelf = std::static_pointer_cast<ZVMeRootVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kOutLongfreeze, nullptr,
                                                       [weakSelf](const NSNotification&) {
                                                           if (auto self = weakSelf.lock())
                                                               self->outLogingVc();
                                                       });
}

void ZVMeRootVc::outLogingVc() {
    ZVLoginVc::userLogoutWith(kFrozenText);
}
