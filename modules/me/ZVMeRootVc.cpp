#include "modules/me/ZVMeRootVc.h"

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVAccountActions.h"

void ZVMeRootVc::init() {
    ZVBasicVc::init();
    const Weak<ZVMeRootVc> weakSelf = std::static_pointer_cast<ZVMeRootVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kOutLongfreeze, nullptr,
                                                       [weakSelf](const NSNotification&) {
                                                           if (auto self = weakSelf.lock())
                                                               self->outLogingVc();
                                                       });
}

void ZVMeRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("我的");
}

void ZVMeRootVc::outLogingVc() {
    ZVAccountActions::shared().signOutWith(kFrozenText);
}
