// GIF files from the network: decoding never crashes, stays within the
// limits, and whatever decodes is whole.
#include "ImageDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // As the progressive loader asks for it: the first frame alone.
    fuzz::decodeAndCheck(platform::detail::decodeGIF, bytes, size,
                         [](fuzz::DecodeOptions& o) { o.firstFrameOnly = true; });
    return 0;
}
