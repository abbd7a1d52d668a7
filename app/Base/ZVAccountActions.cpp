/*
 * Returns the current runtime's table, so installers and callers must share one runtime.
 */
#include "app/Base/ZVAccountActions.h"

#include "Core/Runtime.h"

ZVAccountActions& ZVAccountActions::shared() {
    return platform::Runtime::current().slot<ZVAccountActions>();
}
