#include "app/Main/ScreenInstalls.h"

namespace app {

void installScreens() {
    // No screen library fills a slot yet.
}

}  // namespace app
