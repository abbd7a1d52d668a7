/*
 * Registers a callback that reads the photo permission afresh on each call; the cast through int
 * requires both enums to number the states alike.
 */
#include "modules/me/ZVMeInstall.h"

#include "Photos/PHPhotoLibrary.h"
#include "app/Tools/ZVToolsObject.h"

namespace ZVMeScreens {

void install() {
    ZVToolsObject::setPhotoAuthorizationStatusSource(
        [] { return ZVPhotoAuthorizationStatus(int(ALAssetsLibrary::authorizationStatus())); });
}

}  // namespace ZVMeScreens
