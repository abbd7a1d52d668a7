/*
 * Builds an error with an empty userInfo and no underlying error.
 */
#include "Foundation/NSError.h"

NSError NSError::make(std::string domain, int64_t code, std::string description) {
    NSError e;
    e.domain = std::move(domain);
    e.code = code;
    e.localizedDescription = std::move(description);
    return e;
}
