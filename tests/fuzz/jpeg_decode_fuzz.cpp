// JPEG files from the network: decoding never crashes, stays within the
// limits, and whatever decodes is whole.
#include "ImageDecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::decodeAndCheck(platform::detail::decodeJPEG, bytes, size);
    return 0;
}
