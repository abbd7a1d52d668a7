/*
 * Fills slots of the shared ZVOpeners with functions that open the friends screens, so code that
 * knows only ZVOpeners can reach them. Most slots pass their arguments on to the screen's own
 * pushFromVC, while two of them build a screen and hand it back. A slot has nothing from here
 * until install() has run, so it must run before the first of these screens is opened through its
 * slot.
 */
#include "modules/friends/Screens/ZVFriendsInstall.h"

#include "app/Base/ZVOpeners.h"
#include "modules/friends/Screens/ZVAddNewFriendVc.h"
#include "modules/friends/Screens/ZVBlackListVc.h"
#include "modules/friends/Screens/ZVCreatZvGroupVc.h"
#include "modules/friends/Screens/ZVFrienDetailMangObiect.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVQrScanVc.h"
#include "modules/friends/Screens/ZVSettingFriendDataVc.h"
#include "modules/friends/Screens/ZVSettingTagRemarksVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"

namespace ZVFriendsScreens {

void install() {
    auto& o = ZVOpeners::shared();
    o.ZVFrienDetailMangObiect.pushFromVC.set(
        [](ZVOpeners::From from, const std::string& id, const JsonValue& postDic, int64_t type) {
            ZVFrienDetailMangObiect::pushFromVC(from, id, postDic, type);
        });
    o.ZVUserInforDetailVc.pushFromVC.set([](ZVOpeners::From from,
                                            const Ref<ZVFriendListModel>& record,
                                            std::function<void(const std::string&)> success) {
        // The callback is taken by value and moved on, so the screen gets the caller's function
        // without a further copy.
        ZVUserInforDetailVc::pushFromVC(from, record, std::move(success));
    });
    o.ZVNewFriendDetailVc.pushFromVC.set(
        [](ZVOpeners::From from, const std::any& params, bool andGroup, uint64_t type) {
            ZVNewFriendDetailVc::pushFromVC(from, params, andGroup, type);
        });
    // The slot's signature carries a JSON value and a callback that this screen does not take.
    // Both are dropped here, so a callback passed through this slot does not run.
    o.ZVAddNewFriendVc.pushFromVC.set(
        [](ZVOpeners::From from, const JsonValue&, uint64_t type, std::function<void()>) {
            ZVAddNewFriendVc::pushFromVC(from, type);
        });
    // Returns an initialised screen that has not been pushed; showing it is left to the caller.
    // The same holds for the scan screen's slot.
    o.ZVBlackListVc.make.set([]() -> ZVOpeners::Screen {
        auto vc = alloc<ZVBlackListVc>();
        vc->init();
        return vc;
    });
    o.ZVQrScanVc.make.set([]() -> ZVOpeners::Screen {
        auto vc = alloc<ZVQrScanVc>();
        vc->init();
        return vc;
    });
    // Only the starting screen and the type reach the group screen; the JSON argument is ignored.
    o.ZVCreatZvGroupVc.pushFromVC.set([](ZVOpeners::From from, const JsonValue&, int64_t type) {
        ZVCreatZvGroupVc::pushFromVC(from, type);
    });
    o.ZVSettingFriendDataVc.pushFromVC.set(
        [](ZVOpeners::From from, const Ref<ZVFriendListModel>& record,
           const ZVOpeners::Records& tags, std::function<void(const std::any&)> success) {
            ZVSettingFriendDataVc::pushFromVC(from, record, tags, std::move(success));
        });
    o.ZVSettingTagRemarksVc.pushFromVC.set(
        [](ZVOpeners::From from, const ZVOpeners::Records& tags, const std::string& mark,
           const std::string& userID, uint64_t type,
           std::function<void(const std::string&, const ZVOpeners::Records&)> success) {
            ZVSettingTagRemarksVc::pushFromVC(from, tags, mark, userID, type, std::move(success));
        });
}

}  // namespace ZVFriendsScreens
