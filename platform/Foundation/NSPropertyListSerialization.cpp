/*
 * Converts between property lists and JSON values through libplist. Reading goes in a fixed order:
 * size, NUL and nesting checks on the raw bytes, then parsing, then a NUL check on a parsed binary
 * tree, and only then the recursive conversion, because libplist itself can abort or recurse too
 * far on input those checks refuse. Writing builds a libplist tree from the JSON and serializes it
 * in the chosen format. The file variants wrap these two. Failures come back as an empty result or
 * false, with the reason in the optional error.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "Core/BoundedJson.h"
#include "Foundation/NSError.h"
#include "Foundation/PlistNesting.h"

namespace {
// Seconds between 1970-01-01 and 2001-01-01, the property-list date epoch.
constexpr double kEpoch2001 = 978307200.0;
// One limit for the scan before parsing and for the recursion of toJson and fromJson.
constexpr int kMaxDepth = platform::kMaxNesting;
// Values a binary list may expand to; the app's lists hold a few dozen.
constexpr uint64_t kMaxBinaryNodes = 1u << 20;

// plist_t is a plain void pointer, hence the unique_ptr to void. Freeing a container node frees
// its children too, so only a root or a node not yet attached may be held this way.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// For buffers libplist allocates with malloc and hands to the caller, here dictionary keys and
// data bytes.
struct CFree {
    void operator()(char* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, CFree>;

NSError readError(const std::string& why) {
    return NSError::make(NSCocoaErrorDomain, NSPropertyListReadCorruptError, why);
}

NSError writeError(const std::string& why) {
    return NSError::make(NSCocoaErrorDomain, NSPropertyListWriteInvalidError, why);
}

// Converts one node and, for containers, its children at depth + 1; the root is depth 0. One child
// that fails makes the whole conversion fail, and `out` may then be partly filled. Types JSON
// lacks are flattened: data becomes base64 text, a date a number and a UID an integer, so fromJson
// would write them back as string, real or integer.
bool toJson(plist_t node, JsonValue& out, int depth) {
    if (!node || depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = b != 0;
            return true;
        }
        case PLIST_UINT:
        case PLIST_UID: {
            // For example, a stored 2^64 - 1 comes out as -1.
            uint64_t v = 0;
            if (plist_get_node_type(node) == PLIST_UINT)
                plist_get_uint_val(node, &v);
            else
                plist_get_uid_val(node, &v);
            // Integers are stored as 64 bits; values past the signed range
            // are negative numbers in two's complement.
            out = static_cast<int64_t>(v);
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            out = d;
            return true;
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            // Points into the node, so unlike the data bytes below it must not be freed.
            const char* str = plist_get_string_ptr(node, &length);
            out = std::string(str ? str : "", str ? length : 0);
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Moves the date to seconds since 1970: a stored 86400 gives 978393600. Whole seconds
            // stay integers, while 10 s and 500000 µs give the real number 978307210.5.
            const double seconds = kEpoch2001 + sec + usec / 1e6;
            if (usec == 0)
                out = static_cast<int64_t>(seconds);
            else
                out = seconds;
            return true;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &bytes, &len);
            // Takes ownership at once, so the buffer is freed however this case ends.
            CString owned(bytes);
            out = NSData(bytes, bytes ? len : 0).base64EncodedString();
            return true;
        }
        case PLIST_ARRAY: {
            out = JsonValue::array();
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                JsonValue item;
                if (!toJson(plist_array_get_item(node, i), item, depth + 1)) return false;
                out.push_back(std::move(item));
            }
            return true;
        }
        case PLIST_DICT: {
            out = JsonValue::object();
            // The iterator is a malloc'd block that the caller frees. Failures inside the loop
            // therefore set `ok` and break instead of returning, so that the free after the loop
            // is reached.
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return false;
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t val = nullptr;
                plist_dict_next_item(node, it, &key, &val);
                // Each key is a fresh copy, released at the end of its round; `out[key]` has made
                // its own string by then.
                CString owned(key);
                // A null value marks the end of the dictionary, not an error.
                if (!val) break;
                JsonValue item;
                if (!key || !toJson(val, item, depth + 1)) {
                    ok = false;
                    break;
                }
                out[key] = std::move(item);
            }
            std::free(it);
            return ok;
        }
        // An unlisted node type fails the whole read instead of being dropped silently.
        default:
            return false;
    }
}

// True when a string or key of the tree holds a NUL character (see
// propertyListWithData).
bool hasNulCharacter(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // If the tree cannot be rendered it cannot be checked, so it counts as holding a NUL and is
    // refused.
    if (!xml) return true;
    // Searches the full reported length; a string function would stop at the very byte being
    // looked for.
    const bool nul = std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return nul;
}

// Builds a libplist tree and gives the caller ownership of its root. On failure it returns nullptr
// and `why` holds the reason set where the problem was found, which outer levels pass on
// unchanged.
plist_t fromJson(const JsonValue& v, int depth, std::string& why) {
    if (depth > kMaxDepth) {
        why = "property list nested too deeply";
        return nullptr;
    }
    switch (v.type()) {
        case JsonValue::value_t::boolean:
            return plist_new_bool(v.get<bool>() ? 1 : 0);
        case JsonValue::value_t::number_integer:
            return plist_new_uint(static_cast<uint64_t>(v.get<int64_t>()));
        case JsonValue::value_t::number_unsigned:
            return plist_new_uint(v.get<uint64_t>());
        case JsonValue::value_t::number_float:
            return plist_new_real(v.get<double>());
        case JsonValue::value_t::string:
            return plist_new_string(v.get_ref<const std::string&>().c_str());
        case JsonValue::value_t::array: {
            // Owned here until release(), so an early return frees the array with the children
            // attached so far.
            PlistPtr arr(plist_new_array());
            for (const auto& item : v) {
                plist_t child = fromJson(item, depth + 1, why);
                if (!child) return nullptr;
                // From here the array owns the child, which is why it was kept as a raw pointer.
                plist_array_append_item(arr.get(), child);
            }
            return arr.release();
        }
        case JsonValue::value_t::object: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : v.items()) {
                plist_t child = fromJson(item, depth + 1, why);
                if (!child) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), child);
            }
            return dict.release();
        }
        // JSON null lands here, so a single null anywhere refuses the whole list, with "a null
        // value has no property-list form".
        default:
            why = std::string("a ") + v.type_name() + " value has no property-list form";
            return nullptr;
    }
}
}  // namespace

std::optional<JsonValue> NSPropertyListSerialization::propertyListWithData(
    const NSData& data, NSPropertyListFormat* format, NSError* error) {
    // libplist takes 32-bit lengths: 4294967296 bytes would be cast to 0 below.
    if (data.empty() || data.length() > std::numeric_limits<uint32_t>::max()) {
        setError(error, readError("No property list in the data"));
        return std::nullopt;
    }
    const char* bytes = reinterpret_cast<const char*>(data.bytes());
    const auto length = static_cast<uint32_t>(data.length());
    const bool binary = plist_is_binary(bytes, length) != 0;
    // libplist aborts (an assertion) when asked for a key or string holding
    // a NUL character. XML text never holds one legally, so such input is
    // refused before parsing; a binary list can encode one in a UTF-16
    // string, and its XML rendering then shows a NUL byte.
    if (!binary && std::memchr(bytes, 0, length)) {
        setError(error, readError("The data is not a valid property list"));
        return std::nullopt;
    }
    // libplist recurses per level and copies shared objects: a list nested
    // past the limit, or one that would expand past it, is refused before it
    // reaches libplist.
    const bool within = binary ? platform::detail::binaryPlistWithinLimits(
                                     data.bytes(), data.length(), kMaxDepth, kMaxBinaryNodes)
                               : platform::detail::xmlPlistNestingWithin(bytes, length, kMaxDepth);
    if (!within) {
        setError(error, readError("The property list is nested too deeply or too large"));
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (binary) {
        plist_from_bin(bytes, length, &root);
    } else {
        plist_from_xml(bytes, length, &root);
    }
    // Frees the tree on every return below; a failed parse leaves `root` null.
    PlistPtr owned(root);
    // Must come before toJson, which asks libplist for the strings and keys.
    if (root && binary && hasNulCharacter(root)) {
        setError(error, readError("The property list holds a NUL character"));
        return std::nullopt;
    }
    JsonValue out;
    if (!root || !toJson(root, out, 0)) {
        setError(error, readError("The data is not a valid property list"));
        return std::nullopt;
    }
    // Written only on success; a failed read leaves the caller's value alone.
    if (format) *format = binary ? NSPropertyListFormat::Binary : NSPropertyListFormat::XML;
    return out;
}

std::optional<NSData> NSPropertyListSerialization::dataWithPropertyList(const JsonValue& plist,
                                                                        NSPropertyListFormat format,
                                                                        NSError* error) {
    std::string why;
    // A null root means that `why` has been filled in.
    PlistPtr root(fromJson(plist, 0, why));
    if (!root) {
        setError(error, writeError("Cannot write property list: " + why));
        return std::nullopt;
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == NSPropertyListFormat::Binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    if (!out) {
        setError(error, writeError("Cannot write property list"));
        return std::nullopt;
    }
    NSData result(out, length);
    // Each writer's buffer goes back through the free function that belongs to it.
    if (format == NSPropertyListFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return result;
}

std::optional<JsonValue> NSPropertyListSerialization::propertyListWithContentsOfFile(
    const std::string& path, NSError* error) {
    auto data = NSData::dataWithContentsOfFile(path, error);
    if (!data) return std::nullopt;
    return propertyListWithData(*data, nullptr, error);
}

bool NSPropertyListSerialization::writePropertyList(const JsonValue& plist, const std::string& path,
                                                    NSPropertyListFormat format, NSError* error) {
    auto data = dataWithPropertyList(plist, format, error);
    // The list is encoded in full before the file is touched, so a value that cannot be written
    // leaves an existing file as it was.
    return data && data->writeToFile(path, /*atomically=*/true, error);
}
