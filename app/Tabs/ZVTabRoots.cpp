#include "app/Tabs/ZVTabRoots.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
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

void ZVFriendRootVc::init() {
    ZVTabListVc::init();
    ZVFriendListArarryModel::onlyGetFriendListData();
}

void ZVGroupRootVc::init() {
    ZVTabListVc::init();
    ZVGroupListArarryModel::onlyGetGroupData();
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
