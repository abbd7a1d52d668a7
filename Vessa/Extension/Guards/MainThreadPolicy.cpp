#include "Vessa/Extension/Guards/MainThreadPolicy.h"

#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogFacade.h"

namespace vsa {

void reportOffMainThreadCall(const char* operation) {
    LOG_ERROR("%s", kNotOnMainThreadText);
    // The assertion is about the calling thread, so it is checked here
    // again: the handler called directly on the main thread only logs.
    if (!platform::isMainThread()) {
        NSAssertionHandler::current().handleFailure(operation ? operation : "(null)", __FILE__,
                                                    __LINE__, kNotOnMainThreadText);
    }
}

}  // namespace vsa
