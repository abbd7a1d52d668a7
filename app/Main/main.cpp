// phoneclient: the app as a desktop program (see app/Main/LaunchOptions.h).
#include "app/AppDelegate/AppDelegate.h"
#include "app/Main/Launcher.h"

int main(int argc, char** argv) {
    return app::launchMain(argc, argv, [] { return alloc<AppDelegate>(); });
}
