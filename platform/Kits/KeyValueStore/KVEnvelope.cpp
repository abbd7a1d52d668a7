/*
 * Turns a KVObject into envelope bytes and back. Encoding picks the key by the kind of value and
 * adds a record's extended data from an association on the object, not from its archive. Decoding
 * checks the envelope's shape before building anything, then attaches the extended data to the new
 * record so that a later encode finds it again.
 */
#include "Kits/KeyValueStore/KVEnvelope.h"

#include "Core/Archive.h"
#include "Core/Associated.h"
#include "Core/BoundedJson.h"

namespace kits::detail {

namespace {
const AssociatedKey<NSData> kExtendedDataKey;
}  // namespace

std::optional<NSData> extendedDataOf(const NSObject& record) {
    return kExtendedDataKey.find(record);
}

void setExtendedDataOf(NSObject& record, std::optional<NSData> data) {
    if (data)
        kExtendedDataKey.set(record, std::move(*data));
    else
        kExtendedDataKey.remove(record);
}

std::optional<std::vector<uint8_t>> encodeEnvelope(const KVObject& value, bool withExtendedData) {
    JsonValue envelope = JsonValue::object();
    if (value.isRecord()) {
        envelope["record"] = archive(*value.record());
        if (withExtendedData) {
            if (auto ext = kExtendedDataKey.find(*value.record()))
                envelope["ext"] = JsonValue::binary(ext->vector());
        }
    } else {
        envelope["json"] = value.json();
    }
    try {
        return JsonValue::to_cbor(envelope);
    } catch (...) {  // never across the stores' interfaces
        return std::nullopt;
    }
}

KVObject decodeEnvelope(const std::vector<uint8_t>& bytes, bool withExtendedData) {
    // A file nested past the limit reads as no value, like any corrupt file.
    auto read = platform::parseCborBounded(bytes.data(), bytes.size());
    if (!read.value) return {};
    JsonValue& envelope = *read.value;
    if (!envelope.is_object()) return {};
    // When extended data is not allowed, `ext` stays at end() even if the key is present, and the
    // size check then refuses the envelope.
    const auto ext = withExtendedData ? envelope.find("ext") : envelope.end();
    if (ext != envelope.end() && !ext->is_binary()) return {};
    // A record with "ext" has 2 keys and passes when extended data is allowed, but fails against 1
    // when it is not. An unknown extra key fails the same way.
    if (envelope.size() != (ext == envelope.end() ? 1u : 2u)) return {};
    if (auto it = envelope.find("json"); it != envelope.end()) {
        // Extended data needs a record object to attach to.
        if (ext != envelope.end()) return {};
        return KVObject(std::move(*it));
    }
    if (auto it = envelope.find("record"); it != envelope.end()) {
        auto record = unarchive(*it);
        if (!record) return {};
        if (ext != envelope.end()) {
            const auto& bin = ext->get_binary();
            kExtendedDataKey.set(*record, NSData(std::vector<uint8_t>(bin.begin(), bin.end())));
        }
        return KVObject(std::move(record));
    }
    return {};
}

}  // namespace kits::detail
