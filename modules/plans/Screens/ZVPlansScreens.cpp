/*
 * Connects the record screen, the share views and the plan message view to the chat side; the
 * registered factory builds and initialises a new view on each call.
 */
#include "modules/plans/Screens/ZVPlansScreens.h"

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "modules/plans/Screens/KBPlanRecordViewController.h"
#include "modules/plans/Screens/Plan/KBChatPlanMessageView.h"
#include "modules/plans/Screens/Share/KBChatShareMessageView.h"

void ZVPlansScreens::install() {
    kb_plans::installRecordScreen();
    kb_plans::installShareViews();
    KBChatReuseMessageView::registerMessageView(KBChatMessageTypePlan, [] {
        auto view = alloc<KBChatPlanMessageView>();
        view->init();
        return Ref<KBChatReuseMessageView>(view);
    });
}
