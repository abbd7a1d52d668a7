#pragma once
// The contacts screens' start-up registrations: the opener slots of the
// screens this library owns (see app/Base/ZVOpeners.h).
namespace ZVContactsScreens {

void install();

}  // namespace ZVContactsScreens
