// Base64 text from the network: decoding never crashes; what decodes
// re-encodes to text that decodes to the same bytes; and any bytes survive an
// encode-decode round trip in every line format.
#include <cstdlib>
#include <string_view>

#include "Foundation/NSData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto strict = NSData::initWithBase64EncodedString(text);
    auto lenient =
        NSData::initWithBase64EncodedString(text, NSDataBase64DecodingIgnoreUnknownCharacters);
    if (strict && (!lenient || *lenient != *strict)) std::abort();
    if (lenient) {
        auto again = NSData::initWithBase64EncodedString(lenient->base64EncodedString());
        if (!again || *again != *lenient) std::abort();
    }
    const NSData raw(bytes, size);
    for (unsigned options : {0u, NSDataBase64Encoding64CharacterLineLength,
                             NSDataBase64Encoding76CharacterLineLength}) {
        auto back = NSData::initWithBase64EncodedString(
            raw.base64EncodedString(options), NSDataBase64DecodingIgnoreUnknownCharacters);
        if (!back || *back != raw) std::abort();
    }
    return 0;
}
