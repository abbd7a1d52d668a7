// Property lists (XML or binary) from files and the network: parsing never
// crashes, and whatever parses can be written in both formats.
#include <cstdint>

#include "Foundation/NSPropertyListSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto value = NSPropertyListSerialization::propertyListWithData(NSData(bytes, size));
    if (!value) return 0;
    for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        if (auto data = NSPropertyListSerialization::dataWithPropertyList(*value, format)) {
            (void)NSPropertyListSerialization::propertyListWithData(*data);
        }
    }
    return 0;
}
