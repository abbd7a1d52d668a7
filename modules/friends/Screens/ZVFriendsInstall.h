#pragma once
// The friends screens' start-up registrations: the opener slots of the
// screens this library owns (see app/Base/ZVOpeners.h).
namespace ZVFriendsScreens {

void install();

}  // namespace ZVFriendsScreens
