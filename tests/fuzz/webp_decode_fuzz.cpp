// WebP files from the network: decoding never crashes, stays within the
// limits, and whatever decodes is whole.
#include "ImageDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // As the progressive loader asks for it: the first frame from a partial file.
    fuzz::decodeAndCheck(platform::detail::decodeWebP, bytes, size,
                         [](fuzz::DecodeOptions& o) { o.firstFrameOnly = true; });
    return 0;
}
