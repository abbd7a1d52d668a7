#include "PhoneClient/Modules/Chat/C/ZVChatScreensInstall.h"

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"

void ZVChatScreens::install() {
    ZVChatVcOpening::pushFromVC().set([](const Ref<UIViewController>& from,
                                         const std::any& requestParams,
                                         std::function<void()> success) {
        ZVChatVc::pushFromVC(from, requestParams, std::move(success));
    });
}
