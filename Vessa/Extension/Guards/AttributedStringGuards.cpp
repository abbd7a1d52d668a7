/*
 * Range and nil checks in front of the attributed-string operations, with cutBack as the shared
 * range step. The attribute operations return early on an empty range, then refuse an absent
 * argument with a log entry, and fit the range last. A range that cutBack refuses ends the call
 * with no entry.
 */
#include "Vessa/Extension/Guards/AttributedStringGuards.h"

namespace vsa::guarded {

namespace detail {
// Changes the caller's range in place, and only when it answers true. For length 5, {3, 10}
// becomes {3, 2}, {5, 0} passes as it is, and {5, 1} is refused.
bool cutBack(NSRange& range, uint64_t length) {
    if (!endsBeyond(range, length)) return true;
    if (range.location >= length) return false;
    range.length = length - range.location;
    return true;
}
}  // namespace detail

std::optional<NSAttributedString> attributedSubstringFromRange(const NSAttributedString& string,
                                                               NSRange range) {
    if (!detail::cutBack(range, string.length())) return std::nullopt;
    return string.attributedSubstringFromRange(range);
}

bool addAttribute(NSMutableAttributedString& string, std::string_view name, const std::any& value,
                  NSRange range) {
    // Tested before the value, so an empty range with an absent value writes no entry and still
    // answers true. Its location is not checked here.
    if (range.length == 0) {
        string.addAttribute(name, value, range);
        return true;
    }
    if (!value.has_value()) {
        VSA_GUARD_LOG("vsa_addAttribute:value:range: value is nil");
        return false;
    }
    if (!detail::cutBack(range, string.length())) return false;
    string.addAttribute(name, value, range);
    return true;
}

bool addAttributes(NSMutableAttributedString& string, const NSAttributes* attributes,
                   NSRange range) {
    if (range.length == 0) {
        // The plain operation takes a dictionary, not a pointer, so null becomes an empty one.
        string.addAttributes(attributes ? *attributes : NSAttributes{}, range);
        return true;
    }
    if (!attributes) {
        VSA_GUARD_LOG("vsa_addAttributes:range: attrs is nil");
        return false;
    }
    if (!detail::cutBack(range, string.length())) return false;
    string.addAttributes(*attributes, range);
    return true;
}

bool setAttributes(NSMutableAttributedString& string, const NSAttributes* attributes,
                   NSRange range) {
    if (range.length == 0) {
        string.setAttributes(attributes ? *attributes : NSAttributes{}, range);
        return true;
    }
    if (!attributes) {
        VSA_GUARD_LOG("vsa_setAttributes:range:  attrs is nil");
        return false;
    }
    if (!detail::cutBack(range, string.length())) return false;
    string.setAttributes(*attributes, range);
    return true;
}

bool removeAttribute(NSMutableAttributedString& string, const char* name, NSRange range) {
    if (range.length == 0) {
        // A string_view must not be built from a null pointer, hence the empty view.
        string.removeAttribute(name ? std::string_view(name) : std::string_view(), range);
        return true;
    }
    if (!name) {
        VSA_GUARD_LOG("vsa_removeAttribute:range:  name is nil");
        return false;
    }
    if (!detail::cutBack(range, string.length())) return false;
    string.removeAttribute(name, range);
    return true;
}

bool deleteCharactersInRange(NSMutableAttributedString& string, NSRange range) {
    // No shortcut for empty ranges here: on length 5, {5, 0} reaches the plain delete but {6, 0}
    // is refused.
    if (!detail::cutBack(range, string.length())) return false;
    string.deleteCharactersInRange(range);
    return true;
}

}  // namespace vsa::guarded
