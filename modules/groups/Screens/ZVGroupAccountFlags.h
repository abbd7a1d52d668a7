#pragma once
// The viewer's own mute and top flags of a group, as the information
// screen's two switches change them.
//
// Nothing is written before the server agrees. On success the flags go into
// the cached group list as it is then (read afresh, so a list saved by a
// re-sync meanwhile is kept) and into the group's stored conversation,
// which the chats list re-sorts. On a refusal or a failure nothing changes,
// the refusal's text shows as the 2 s toast on `toastView`, and `done`
// gets false so the caller turns its switch back.
#include <functional>
#include <string>

#include "Core/NSObject.h"

class UIView;

void zvGroupSendAccountFlags(const std::string& groupId, const std::string& isMute,
                             const std::string& isTop, const Weak<UIView>& toastView,
                             std::function<void(bool ok)> done);

// Writes the flags into the cached group record and the stored
// conversation (what a success does).
void zvGroupStoreAccountFlags(const std::string& groupId, const std::string& isMute,
                              const std::string& isTop);
