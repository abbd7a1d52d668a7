#include "Vessa/Extension/Guards/MainThreadPolicy.h"

#include <cstring>

#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogFacade.h"

namespace vsa {

const char* offMainThreadText(const char* operation) {
    // Only the view's redraw request carries a text; the other mutators'
    // entries and assertions are empty, the file and line locating them.
    // Views report their mutators qualified by class ("UIView.setNeedsDisplay");
    // the layer's own request of the same name is not the view's row.
    if (!operation) return "";
    for (const char* name : {"UIView.setNeedsDisplay", "setNeedsDisplay"}) {
        if (std::strcmp(operation, name) == 0) return kNotOnMainThreadText;
    }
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
