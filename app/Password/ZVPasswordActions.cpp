/*
 * Registers a factory that makes a fresh password screen per call and sets its mode before anyone
 * can show it.
 */
#include "app/Password/ZVPasswordActions.h"

#include "app/Base/ZVAccountActions.h"
#include "app/Password/ZVSettingPwdVc.h"

namespace ZVPasswordActions {

void install() {
    ZVAccountActions::shared().makeChangePassword.set([](int64_t mode) -> ZVAccountActions::Screen {
        auto screen = alloc<ZVSettingPwdVc>();
        screen->init();
        screen->setMyType(mode);
        return screen;
    });
}

}  // namespace ZVPasswordActions
