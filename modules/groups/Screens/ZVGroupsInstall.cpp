#include "modules/groups/Screens/ZVGroupsInstall.h"

#include "app/Base/ZVOpeners.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"

namespace ZVGroupsScreens {

void install() {
    auto& o = ZVOpeners::shared();
    // The chat screen's "more" button: the group's information screen.
    o.ZVGroupMaterialVc.pushFromVC.set([](ZVOpeners::From from, const std::string& groupId,
                                          int64_t materialTyp, std::function<void()>) {
        ZVGroupMaterialVc::pushFromVC(from, groupId, materialTyp);
    });
}

}  // namespace ZVGroupsScreens
