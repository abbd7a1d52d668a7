#include "app/Main/ScreenInstalls.h"

#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/C/ZVChatScreensInstall.h"
#include "app/BackDoor/MJBackDoorActions.h"
#include "app/Password/ZVPasswordActions.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/friends/Screens/ZVFriendsInstall.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "modules/me/ZVMeInstall.h"
#include "modules/plans/Screens/ZVPlansScreens.h"

namespace app {

void installScreens() {
    // The account screens above the shell answer the lower screens' account
    // actions (the shell's own answers come with the application's launch).
    ZVPasswordActions::install();
    MJBackDoorActions::install();
    ZVMeScreens::install();
    ZVChatScreens::install();
    ZVFriendsScreens::install();
    ZVContactsScreens::install();
    ZVChatSideScreens::install();
    ZVPlansScreens::install();
    ZVGroupsScreens::install();
}

}  // namespace app
