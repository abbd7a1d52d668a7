/*
 * Fills two openers so that callers reach the chat screen and the red packet card without
 * including their classes; a new card is created on each call.
 */
#include "PhoneClient/Modules/Chat/C/ZVChatScreensInstall.h"

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "app/Base/ZVOpeners.h"
#include "modules/money/Screens/KBRedGetView.h"

void ZVChatScreens::install() {
    ZVChatVcOpening::pushFromVC().set([](const Ref<UIViewController>& from,
                                         const std::any& requestParams,
                                         std::function<void()> success) {
        // The returned screen is dropped here, so a caller is not told when pushFromVC refuses the
        // target and returns null.
        ZVChatVc::pushFromVC(from, requestParams, std::move(success));
    });
    // The red card of a tapped red packet, over the state the chat fetched.
    ZVOpeners::shared().KBRedGetView.show.set(
        [](const Ref<KBChatBaseMessage>& message, const JsonValue& model) {
            auto card = alloc<KBRedGetView>();
            card->initWithChatMessage(message, KBQueryTransfConfigDataModel::from(model));
            card->show();
        });
}
