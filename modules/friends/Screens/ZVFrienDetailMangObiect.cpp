/*
 * Picks the screen for a person by tests in a fixed order: oneself, then a friend, then a
 * stranger. Types 1 and 3 hold an account number in x and need a request before a stranger can be
 * shown; the other types hold a user id and open at once.
 */
#include "modules/friends/Screens/ZVFrienDetailMangObiect.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"

namespace {
void openFriend(const Ref<UIViewController>& from, const std::string& userId) {
    // The record carries the id alone, so the detail gets no name or remark from here.
    auto person = alloc<ZVFriendListModel>();
    person->user_id = userId;
    ZVUserInforDetailVc::pushFromVC(from, person, [](const std::string&) {});
}
}  // namespace

void ZVFrienDetailMangObiect::pushFromVC(const Ref<UIViewController>& from, const std::string& x,
                                         const JsonValue& postDic, int64_t type) {
    auto own = KBAccountGetModel::getData();
    // The own user id ends the call silently whatever the type. With no stored account both self
    // checks are skipped.
    if (own && own->user_id == x) return;
    if (type == 1 && own && own->zv_id == x) {
        zvfriends::promptBox(kSelfText, "确定");
        return;
    }
    if (type == 1 || type == 3) {
        // Yields the friend's user id, empty when the number belongs to no friend, so a friend
        // opens without a request.
        const std::string friendId = ZVDetermineFriend::determineFriendWithZvId(x);
        if (!friendId.empty()) {
            openFriend(from, friendId);
            return;
        }
        RXHUD::showLoadingOn(zvfriends::firstWindow());
        const Weak<UIViewController> weakFrom = from;
        alloc<ZVAddFrinedDataReuqest>()->post(
            JsonValue{{"zv_id", x}}, [weakFrom, type](const Ref<VSAResult>& result) {
                // Taken down before the outcomes part, so that no early return below leaves it on
                // the window.
                RXHUD::hideHUDForView(zvfriends::firstWindow(), true);
                auto reply = zvfriends::replyOf<ZVAddFrinedDatModel>(result);
                if (!zvfriends::succeeded(reply)) {
                    zvfriends::promptBox(kNotFoundText, "确定");
                    return;
                }
                // The person asked for is shown where the user still is.
                auto from = weakFrom.lock();
                auto nav = from ? from->navigationController() : nullptr;
                if (!nav || nav->topViewController() != from) return;
                ZVNewFriendDetailVc::pushFromVC(from,
                                                std::any(ZVNewFriendDetaiModel::fromLookup(*reply)),
                                                false, uint64_t(type));
            });
        return;
    }
    if (ZVDetermineFriend::determineFriendWithUsserId(x)) {
        openFriend(from, x);
        return;
    }
    // std::any keeps the exact type: the receiver has to take out a JsonValue for type 2, a string
    // for the call below and a ZVNewFriendDetaiModel after a lookup.
    if (type == 2) {
        ZVNewFriendDetailVc::pushFromVC(from, std::any(postDic), false, 2);
        return;
    }
    ZVNewFriendDetailVc::pushFromVC(from, std::any(x), false, uint64_t(type));
}
