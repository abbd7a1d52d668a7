/*
 * Turns a list of button records into one platform alert and presents it. The shorter overload
 * picks the presenter from the key window and passes everything on to the longer one, which does
 * the building.
 */
#include "Component/AlertManager/RXAlertManager.h"

#include "Kits/Logging/LogFacade.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

RXAlertManager::~RXAlertManager() {
    LOG_INFO("%s dealloc", description().c_str());
}

void RXAlertManager::alertMessage(const std::string& message, const std::string& title,
                                  const std::vector<Ref<RXAlertAction>>& actions) {
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window = app ? app->keyWindow() : nullptr;
    // With no application or no key window the presenter is null: the longer overload then still
    // builds the alert but presents nothing.
    alertMessage(message, title, actions, window ? window->rootViewController() : nullptr);
}

void RXAlertManager::alertMessage(const std::string& message, const std::string& title,
                                  const std::vector<Ref<RXAlertAction>>& actions,
                                  const Ref<UIViewController>& presenter) {
    auto alert = alloc<RXPortraitAlertController>();
    alert->initWithTitle(title, message, UIAlertControllerStyle::Alert);
    for (const Ref<RXAlertAction>& record : actions) {
        if (!record) continue;
        // The handler captures the record by Ref, so the record and its block last as long as the
        // handler does, even after the caller's list is gone.
        alert->addAction(UIAlertAction::actionWithTitle(
            record->title, static_cast<UIAlertActionStyle>(record->style),
            [record](const Ref<UIAlertAction>& action) {
                if (record->block) record->block(action);
            }));
    }
    // Without a screen to show it from there is nothing to tap.
    if (presenter) presenter->presentViewController(alert, true, nullptr);
}
