#pragma once
// Waiting for a view to turn up, and pictures of the screen.
#include <optional>
#include <string>

#include "Automation/Query.h"

namespace automation {

// Runs the main loop (never moving a virtual clock) until the query finds
// a view or `realTimeout` seconds of real time pass: for views that follow
// real I/O, such as a reply from the service.
bool waitFor(const Query& query, double realTimeout);
// Moves the virtual clock, timer to timer, until the query finds a view or
// `maxVirtual` seconds have passed: for views that follow animations and
// delays. False at once on the real clock.
bool advanceUntilVisible(const Query& query, double maxVirtual);

// Writes the application's visible windows, composed as on the screen, as
// a PNG at `path` (its folder must exist). False when nothing was written,
// also when no renderer is installed (platform::render::install()).
//
// A screenshot shows the user's chats, and the path may come from outside
// the program: it must name a regular file or nothing yet (a link, a pipe
// or a device is refused, so nothing blocks or is written through). The
// picture is written owner-only (0600) under a new temporary name in the
// same folder, then renamed over the path.
bool screenshot(const std::string& path);
// The same at `scale` pixels per point (the screen's when absent); `error`
// says why nothing was written.
bool writeScreenshot(const std::string& path, std::optional<double> scale,
                     std::string* error = nullptr);

}  // namespace automation
