#pragma once
// The incremental merge shared by the cached friend and group lists. A reply
// carries only the records that changed since the cached server time; each
// is matched by its id against the list built so far:
//   - status "1" appends an unknown record, or replaces the known one at the
//     same position;
//   - any other status removes the known record and ignores an unknown one.
// An absent or empty cached list takes the reply's list whole, whatever the
// statuses. Every record of the reply that is kept gets its display name.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Vessa/Networking/Records/RXFieldTraits.h"

namespace zv::detail {

// The position that stands for "not in the list".
inline constexpr int64_t kNotFound = 999999999;

// Position of the first record whose `idField` equals `id` exactly.
template <class T>
int64_t indexOfId(const std::vector<Ref<T>>& list, RXText T::*idField, const std::string& id) {
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i];
        if (r && r.get()->*idField && *(r.get()->*idField) == id) return int64_t(i);
    }
    return kNotFound;
}

template <class T, class NameFn>
std::vector<Ref<T>> mergeById(const std::vector<Ref<T>>& cached, const std::vector<Ref<T>>& changes,
                              RXText T::*idField, NameFn giveName) {
    if (cached.empty()) {
        std::vector<Ref<T>> out;
        for (const auto& r : changes) {
            if (!r) continue;
            giveName(*r);
            out.push_back(r);
        }
        return out;
    }
    std::vector<Ref<T>> out = cached;
    for (const auto& r : changes) {
        if (!r) continue;
        // A record without an id matches nothing: it is treated as new.
        const int64_t at =
            r.get()->*idField ? indexOfId(out, idField, *(r.get()->*idField)) : kNotFound;
        const bool member = r->status && *r->status == "1";
        if (at == kNotFound) {
            if (member) {
                giveName(*r);
                out.push_back(r);
            }
        } else if (member) {
            giveName(*r);
            out[size_t(at)] = r;
        } else {
            out.erase(out.begin() + at);
        }
    }
    return out;
}

}  // namespace zv::detail
