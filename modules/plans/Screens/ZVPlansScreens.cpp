#include "modules/plans/Screens/ZVPlansScreens.h"

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "modules/plans/Screens/KBPlanRecordViewController.h"
#include "modules/plans/Screens/Plan/KBChatPlanMessageView.h"

void ZVPlansScreens::install() {
    kb_plans::installRecordScreen();
    KBChatReuseMessageView::registerMessageView(KBChatMessageTypePlan, [] {
        auto view = alloc<KBChatPlanMessageView>();
        view->init();
        return Ref<KBChatReuseMessageView>(view);
    });
}
