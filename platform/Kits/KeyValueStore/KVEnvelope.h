#pragma once
// The file format both key-value stores keep a value in: CBOR (byte-exact
// for any text) of {"json": value} or {"record": archive}. With extended
// data allowed (the disk store), a record may carry "ext" (bytes) beside it:
// the extended data attached to the record object.
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/NSData.h"
#include "Kits/KeyValueStore/KVObject.h"

namespace kits::detail {

// Empty when the value cannot be encoded (never a throw).
std::optional<std::vector<uint8_t>> encodeEnvelope(const KVObject& value, bool withExtendedData);
// No value for anything but a well-formed envelope: corrupt bytes, nesting
// past the limit, an unknown class, an unexpected key ("ext" included when
// extended data is not allowed).
KVObject decodeEnvelope(const std::vector<uint8_t>& bytes, bool withExtendedData);

// The extended data riding on a record object.
std::optional<NSData> extendedDataOf(const NSObject& record);
void setExtendedDataOf(NSObject& record, std::optional<NSData> data);

}  // namespace kits::detail
