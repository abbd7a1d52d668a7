/*
 * Adds the partner token to the base request's headers when set.
 */
#include "app/Login/ZVLoginRequests.h"

JsonValue ZVAccountLoginsReuqest::headers() const {
    JsonValue h = RXJSONRequest::headers();
    if (!xToken.empty()) h["X-Token"] = xToken;
    return h;
}
