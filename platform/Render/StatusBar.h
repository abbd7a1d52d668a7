#pragma once
// The status bar the device draws above every window: the time of the
// app's clock in the middle and a full battery on the right, in dark or
// light ink as the application's status bar style asks, and nothing while
// the application hides it. It belongs to the screen, not to a window:
// pictures of the whole screen and the display show it, pictures of one
// window do not.
#include <string>

typedef struct _cairo cairo_t;

namespace platform::render {

// Paints it onto `cr`, whose user space is the screen in points. Main
// thread; nothing without an application.
void paintStatusBar(cairo_t* cr);

// The time it shows now: "HH:mm" of the clock's wall time in the default
// time zone.
std::string statusBarTime();

}  // namespace platform::render
