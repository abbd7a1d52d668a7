#pragma once
// Reading and writing a whole list reply in the shared cache. The reply is
// kept in its JSON form (envelope and records), so it reads back the same
// after the cache is reopened.
#include <string>

#include "Vessa/Cache/JTCache.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

namespace zv::detail {

// The reply cached under `key` as a `T`, or nullptr when none is cached or
// the entry cannot be read as one.
template <class T>
Ref<T> cachedReply(const std::string& key) {
    auto cache = JTCache::sharedCache();
    if (!cache) return nullptr;
    const auto stored = cache->objectForKey(key);
    if (auto record = stored.template recordAs<T>()) return record;
    if (!stored.json().is_object()) return nullptr;
    JsonValue dict = stored.json();
    // The envelope's status and message are required of a reply.
    if (!dict.contains("s")) dict["s"] = "1";
    if (!dict.contains("m")) dict["m"] = "";
    auto model = alloc<T>();
    if (!model->fillFromDictionary(dict, nullptr)) return nullptr;
    return model;
}

inline void storeReply(const RXJSONResponse& reply, const std::string& key) {
    auto cache = JTCache::sharedCache();
    if (cache) cache->setObject(kits::KVObject(reply.toDictionary()), key);
}

}  // namespace zv::detail
