/*
 * Finds the openers of the current runtime and writes the warning an empty slot gives.
 */
#include "app/Base/ZVOpeners.h"

#include "Core/Runtime.h"
#include "Kits/Logging/LogFacade.h"

ZVOpeners& ZVOpeners::shared() {
    return platform::Runtime::current().slot<ZVOpeners>();
}

namespace zv::detail {

void logEmptyOpener(const char* name) {
    LOG_WARNING("opener %s is not installed: nothing opened", name);
}

}  // namespace zv::detail
