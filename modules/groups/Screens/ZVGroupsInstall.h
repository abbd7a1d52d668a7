#pragma once
// The groups screens' start-up registrations: the opener slots of the
// screens this library owns (see app/Base/ZVOpeners.h).
namespace ZVGroupsScreens {

void install();

}  // namespace ZVGroupsScreens
