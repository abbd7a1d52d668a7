// PNG files from the network: decoding never crashes, stays within the
// limits, and whatever decodes is whole.
#include "ImageDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // As the progressive loader asks for it: a cut-short file shows its rows.
    fuzz::decodeAndCheck(platform::detail::decodePNG, bytes, size,
                         [](fuzz::DecodeOptions& o) { o.allowPartial = true; });
    return 0;
}
