// JSON text from the network: parsing never crashes, and whatever parses
// writes back to text that parses to the same value.
#include <cstdint>
#include <cstdlib>

#include "Foundation/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const NSData data(bytes, size);
    auto strict = NSJSONSerialization::JSONObjectWithData(data);
    auto value = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments);
    if (strict && !value) std::abort();  // fragments only ever widen what is accepted
    if (!value) return 0;
    auto text = NSJSONSerialization::dataWithJSONObject(*value, NSJSONWritingFragmentsAllowed);
    if (!text) return 0;  // e.g. a number too large for a double reads as infinity
    auto again = NSJSONSerialization::JSONObjectWithData(*text, NSJSONReadingAllowFragments);
    if (!again || *again != *value) std::abort();
    return 0;
}
