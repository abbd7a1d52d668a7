#pragma once
// The start-up wiring of the screen libraries: each offers one install()
// that fills its opener slots (app/Base/ZVOpeners.h) and its other
// registrations; this calls them all, once per runtime, before the launch.
// A library joins by linking into app_main and adding its install here.
namespace app {

void installScreens();

}  // namespace app
