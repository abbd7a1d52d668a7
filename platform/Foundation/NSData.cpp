#include "Foundation/NSData.h"

void NSData::appendBytes(const void* bytes, size_t length) {
    auto p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}
