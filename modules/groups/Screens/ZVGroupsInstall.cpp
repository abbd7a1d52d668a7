#include "modules/groups/Screens/ZVGroupsInstall.h"

#include "app/Base/ZVOpeners.h"
#include "modules/groups/Screens/ZVGroupChartDetailVc.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupQrViewVc.h"

namespace ZVGroupsScreens {

void install() {
    auto& o = ZVOpeners::shared();
    // The chat screen's "more" button: the group's information screen.
    o.ZVGroupMaterialVc.pushFromVC.set([](ZVOpeners::From from, const std::string& groupId,
                                          int64_t materialTyp, std::function<void()>) {
        ZVGroupMaterialVc::pushFromVC(from, groupId, materialTyp);
    });
    // A group reached by a name card (its id) or by its number (search,
    // the add screen, a scanned code): the number is set before the view
    // loads, so the lookup goes by number.
    o.ZVGroupChartDetailVc.pushFromVC.set([](ZVOpeners::From from, const std::string& groupId) {
        ZVGroupChartDetailVc::pushFromVC(from, groupId);
    });
    o.ZVGroupChartDetailVc.pushFromVCWithGroupNo.set(
        [](ZVOpeners::From from, const std::string& groupNo) {
            ZVGroupChartDetailVc::pushFromVC(from, "")->setGroupNo(groupNo);
        });
    // The QR card of a group detail record or of a person's record.
    o.ZVGroupQrViewVc.pushFromVC.set([](ZVOpeners::From from, const Ref<RXJSONModel>& record) {
        ZVGroupQrViewVc::pushFromVC(from, record);
    });
}

}  // namespace ZVGroupsScreens
