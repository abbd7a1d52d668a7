/*
 * Registers a factory that builds and initialises a new screen on each call, so installing it
 * creates no screen.
 */
#include "app/BackDoor/MJBackDoorActions.h"

#include "app/Base/ZVAccountActions.h"
#include "app/BackDoor/MJBackDoorVc.h"

namespace MJBackDoorActions {

void install() {
    ZVAccountActions::shared().makeHostSwitch.set([]() -> ZVAccountActions::Screen {
        auto screen = alloc<MJBackDoorVc>();
        screen->init();
        return screen;
    });
}

}  // namespace MJBackDoorActions
