#pragma once
// What the remote image loader's callers pass and receive: option bits,
// where an image came from, and the progress and completion closures.
#include <cstdint>
#include <functional>
#include <optional>

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "UIKit/Image/UIImage.h"

// Option bits of a load. Callers pass 0 or combinations of these; any other
// bit is ignored.
enum RemoteImageOptions : uint64_t {
    // Partial images while the bytes arrive: several completions, the last
    // one finished.
    RemoteImageProgressiveDownload = 4,
    // A view fades the new image in (0.25 s) when it is set.
    RemoteImageFadeIn = 4096,
};

// Where a reported image came from.
enum class ImageCacheType {
    None = 0,          // a failure or a cancellation
    MemoryAtOnce = 1,  // the memory part, set before the call returned
    Memory = 2,
    Disk = 3,
    Network = 4,
};

// Bytes received so far, bytes expected (-1 when unknown).
using ImageProgress = std::function<void(int64_t received, int64_t expected)>;
// One report of a load: the image (null on failure or cancellation), the
// error (none for success and for a cancellation), the source, whether this
// is the last report, and the URL asked for.
using ImageCompletion =
    std::function<void(const UIImageRef& image, const std::optional<NSError>& error,
                       ImageCacheType source, bool finished, const std::optional<NSURL>& url)>;

inline constexpr const char* RemoteImageErrorDomain = "RemoteImage";
enum : int64_t {
    RemoteImageErrorBadURL = 1,      // nil, not absolute, or not http(s)
    RemoteImageErrorNotAnImage = 2,  // the bytes decode to nothing
    RemoteImageErrorBadStatus = 3,   // a reply other than 2xx
    RemoteImageErrorTooLarge = 4,    // more bytes than a decoder accepts
};
