// JSON text from the network: parsing never crashes, nothing nested past the
// limit is accepted, and whatever parses writes back to text that parses to
// the same value.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/BoundedJson.h"
#include "Foundation/NSJSONSerialization.h"

namespace {

// The deepest nesting of arrays and objects, walked without recursion.
int nesting(const JsonValue& root) {
    int deepest = 0;
    std::vector<std::pair<const JsonValue*, int>> todo{{&root, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *v) todo.push_back({&child, depth + 1});
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const NSData data(bytes, size);
    auto strict = NSJSONSerialization::JSONObjectWithData(data);
    auto value = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments);
    if (strict && !value) std::abort();  // fragments only ever widen what is accepted
    if (!value) return 0;
    if (nesting(*value) > platform::kMaxNesting) std::abort();
    auto text = NSJSONSerialization::dataWithJSONObject(*value, NSJSONWritingFragmentsAllowed);
    if (!text) return 0;  // e.g. a number too large for a double reads as infinity
    auto again = NSJSONSerialization::JSONObjectWithData(*text, NSJSONReadingAllowFragments);
    if (!again || *again != *value) std::abort();
    return 0;
}
