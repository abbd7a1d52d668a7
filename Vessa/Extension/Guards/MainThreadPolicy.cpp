#include "Vessa/Extension/Guards/MainThreadPolicy.h"

#include <cstring>

#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogFacade.h"

namespace vsa {

const char* offMainThreadText(const char* operation) {
    // Only the redraw request carries a text; the other mutators' entries
    // and assertions are empty, the file and line locating them.
    if (operation && std::strcmp(operation, "setNeedsDisplay") == 0) return kNotOnMainThreadText;
    return "";
}

void reportOffMainThreadCall(const char* operation) {
    const char* text = offMainThreadText(operation);
    LOG_ERROR("%s", text);
    // The assertion is about the calling thread, so it is checked here
    // again: the handler called directly on the main thread only logs.
    if (!platform::isMainThread()) {
        NSAssertionHandler::current().handleFailure(operation ? operation : "(null)", __FILE__,
                                                    __LINE__, text);
    }
}

}  // namespace vsa
