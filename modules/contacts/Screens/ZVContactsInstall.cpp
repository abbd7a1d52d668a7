/*
 * Fills the shared opener slots, so that other code can open the contacts screens without
 * including their headers. Each slot gets a function without captures that either pushes a screen
 * or makes and initialises one for the caller to show. The slots lead to these screens only once
 * install() has run, so it belongs before their first use.
 */
#include "modules/contacts/Screens/ZVContactsInstall.h"

#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVChooseAllGroupVc.h"
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"
#include "modules/contacts/Screens/ZVMainSearchVc.h"
#include "modules/contacts/Screens/ZVSettingUserTagVc.h"
#include "modules/contacts/Screens/ZVUserTagVc.h"

namespace ZVContactsScreens {

void install() {
    auto& o = ZVOpeners::shared();
    o.ZVChooseAllGroupVc.pushFromVC.set(
        [](ZVOpeners::From from, const std::vector<Ref<ZVGroupItemsDatModel>>& members,
           std::function<void(const Ref<ZVGroupItemsDatModel>&)> success) {
            ZVChooseAllGroupVc::pushFromVC(from, members, std::move(success));
        });
    o.ZVFriendDeleteVc.pushFromVC.set([](ZVOpeners::From from, const std::any& requestParams,
                                         int64_t vcType,
                                         std::function<void(const std::any&)> success) {
        ZVFriendDeleteVc::pushFromVC(from, requestParams, vcType, std::move(success));
    });
    // The same screen as in the slot above, with the group's id and name added for the modes that
    // send a group request or name the group in a question.
    o.ZVFriendDeleteVc.pushForGroup.set([](ZVOpeners::From from, const std::any& requestParams,
                                           int64_t vcType, const std::string& groupId,
                                           const std::string& groupName,
                                           std::function<void(const std::any&)> success) {
        ZVFriendDeleteVc::pushFromVC(from, requestParams, vcType, std::move(success), groupId,
                                     groupName);
    });
    o.ZVSettingUserTagVc.pushFromVC.set([](ZVOpeners::From from, const ZVOpeners::Records& tags,
                                           const std::string& userID,
                                           std::function<void(const ZVOpeners::Records&)> success) {
        ZVSettingUserTagVc::Tags own;
        // Records of another tag class are read through their fields.
        for (const auto& t : tags) {
            if (!t) continue;
            auto tag = std::dynamic_pointer_cast<ZVTagListItemModel>(t);
            if (!tag) {
                // The fields are copied into a new record, so later changes to it do not reach the
                // opener's own. A record that cannot be read this way is left out of the list.
                tag = alloc<ZVTagListItemModel>();
                if (!tag->fillFromDictionary(t->toDictionary(), nullptr)) continue;
            }
            own.push_back(tag);
        }
        ZVSettingUserTagVc::pushFromVC(
            from, own, userID, [success](const ZVSettingUserTagVc::Tags& chosen) {
                // The wrapper around `success` is never empty, even when `success` is, so the
                // check has to be made here. The chosen tags are widened into the opener's general
                // record list.
                if (success) success(ZVOpeners::Records(chosen.begin(), chosen.end()));
            });
    });
    o.ZVMainSearchVc.make.set([]() -> ZVOpeners::Screen {
        auto vc = alloc<ZVMainSearchVc>();
        vc->init();
        return vc;
    });
    o.ZVUserTagVc.make.set([]() -> ZVOpeners::Screen {
        auto vc = alloc<ZVUserTagVc>();
        vc->init();
        return vc;
    });
}

}  // namespace ZVContactsScreens
