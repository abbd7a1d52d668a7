#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"

#include "PhoneClient/Modules/Chat/C/Side/KBExpressiontEditVc.h"
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendSearchVc.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendUserInforVc.h"
#include "app/Base/ZVOpeners.h"

namespace ZVChatSideScreens {

void install() {
    auto& o = ZVOpeners::shared();
    o.ZVChatFriendUserInforVc.pushFromVC.set([](ZVOpeners::From from, const std::string& userId) {
        ZVChatFriendUserInforVc::pushFromVC(from, userId);
    });
    o.ZVChatFriendSearchVc.pushFromVC.set(
        [](ZVOpeners::From from, uint64_t vcType,
           std::function<void(int64_t, const Ref<RXJSONModel>&)> success) {
            ZVChatFriendSearchVc::pushFromVC(from, vcType, std::move(success));
        });
    o.KBForwardingViewController.make.set(
        [](const Ref<KBChatBaseMessage>& message) -> ZVOpeners::Screen {
            auto vc = alloc<KBForwardingViewController>();
            vc->init();
            vc->setMessage(message);
            return vc;
        });
    o.KBForwardingViewController.makeForShare.set([](const JsonValue& dic) -> ZVOpeners::Screen {
        auto vc = alloc<KBForwardingViewController>();
        vc->init();
        vc->setDic(dic);
        return vc;
    });
    o.KBExpressiontEditVc.make.set([](const ZVOpeners::Records& records) -> ZVOpeners::Screen {
        std::vector<Ref<KBExpressionModel>> stickers;
        for (const auto& r : records)
            if (auto sticker = std::dynamic_pointer_cast<KBExpressionModel>(r))
                stickers.push_back(sticker);
        auto vc = alloc<KBExpressiontEditVc>();
        vc->init();
        vc->setDataArray(std::move(stickers));
        return vc;
    });
}

}  // namespace ZVChatSideScreens
