#pragma once
// The errors the photo library reports.
#include "Foundation/NSError.h"

inline constexpr const char* PHPhotosErrorDomain = "PHPhotosErrorDomain";

namespace platform::photos {

// The library's answer when access was refused (PHPhotosErrorAccessUserDenied).
inline constexpr int64_t kAccessDeniedCode = 3311;
// An item that cannot be read or is not of the kind asked for.
inline constexpr int64_t kInvalidResourceCode = 3302;

inline NSError accessDeniedError() {
    return NSError::make(PHPhotosErrorDomain, kAccessDeniedCode,
                         "The user has not allowed access to the photo library.");
}
inline NSError unreadableItemError() {
    return NSError::make(PHPhotosErrorDomain, kInvalidResourceCode,
                         "The album item cannot be read.");
}

}  // namespace platform::photos
