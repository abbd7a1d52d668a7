/*
 * Receiver check that the dictionary templates run first, logging any JSON value that isn't an
 * object.
 */
#include "Vessa/Extension/Guards/DictionaryGuards.h"

namespace vsa::guarded::detail {

bool requireObject(const JsonValue& receiver, const char* operation) {
    if (receiver.is_object()) return true;
    reportMissingOperation(receiver, operation);
    return false;
}

}  // namespace vsa::guarded::detail
