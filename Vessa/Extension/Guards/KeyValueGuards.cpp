/*
 * Fills a KeyValueCodingHandlers with three capture-free lambdas and hands it over in one
 * setKeyValueCodingHandlers call, so none of them takes effect before that last step.
 */
#include "Vessa/Extension/Guards/KeyValueGuards.h"

#include <string>

#include "Core/KeyValueCoding.h"
#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

void installKeyValueGuards() {
    KeyValueCodingHandlers handlers;
    handlers.setNilValueForKey = [](NSObject&, const std::string& key) {
        VSA_GUARD_LOG(kSetNilValueText + key);
    };
    handlers.valueForUndefinedKey = [](const NSObject&, const std::string& key) -> FieldValue {
        VSA_GUARD_LOG(kUndefinedReadText + key);
        // The empty alternative stands for nothing, so the reader gets a value back.
        return std::monostate();
    };
    handlers.setValueForUndefinedKey = [](NSObject&, const FieldValue&, const std::string& key) {
        VSA_GUARD_LOG(kUndefinedWriteText + key);
    };
    setKeyValueCodingHandlers(std::move(handlers));
}

}  // namespace vsa::guarded
