/*
 * Fills two slots of the shared account-action table: sign-out forwards its text to the login
 * screen, and each request for a logout sheet builds a new one.
 */
#include "app/Login/ZVShellActions.h"

#include "app/Base/ZVAccountActions.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Login/ZVLogoutAlertVc.h"

namespace ZVShellActions {

void install() {
    auto& actions = ZVAccountActions::shared();
    actions.signOutWith.set([](const std::string& text) { ZVLoginVc::userLogoutWith(text); });
    actions.makeLogoutSheet.set([]() -> ZVAccountActions::Screen {
        auto sheet = alloc<ZVLogoutAlertVc>();
        sheet->init();
        return sheet;
    });
}

}  // namespace ZVShellActions
