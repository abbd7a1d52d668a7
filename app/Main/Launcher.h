#pragma once
// The phoneclient program's start-up and main loop: the sandbox and its
// environment, the process-wide hooks the libraries leave open, the
// application delegate's launch, the control socket, the desktop window
// and a clean end on SIGINT, SIGTERM or closing the window.
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "app/Main/LaunchOptions.h"

class UIApplicationDelegate;

namespace app {

using DelegateFactory = std::function<Ref<UIApplicationDelegate>()>;

// Runs the app until it is asked to end; the exit code. Errors of the set-up
// (an unusable home, control socket or window) are printed to stderr and
// answered with a non-zero code: 2 for a home that is not a folder of the
// user's own or cannot be made private (0700).
int runApp(const LaunchOptions& options, const DelegateFactory& makeDelegate);

// The command line, parsed and run; what main() returns.
int launchMain(int argc, char** argv, const DelegateFactory& makeDelegate);

// Fills "<home>/Media/DCIM" with a few generated pictures when it holds
// none, so the photo picker has something to show on a fresh home.
void seedPhotoAlbum();

// Stores the API host where the app's configuration reads it, so the host
// given on the command line stays chosen for later runs of the same home
// until the host-switch screen changes it.
void storeAPIHost(const std::string& host);

// Lets the control socket's "web" command fire a trigger of the visible web
// view's page.
void installWebTrigger();

}  // namespace app
