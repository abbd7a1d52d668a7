#pragma once
// Checked attributed-string operations, ranges in UTF-16 code units. Text
// that cannot be made answers nothing; a range running past the end is cut
// back to the end (from its location, when that is inside the text);
// absent attribute values, dictionaries, names and replacement text change
// nothing and write the operation's entry.
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Foundation/NSAttributedString.h"
#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

namespace detail {
// Cuts `range` back to the end of a text of `length`; false when it runs
// past the end from a location at or after the end.
[[nodiscard]] bool cutBack(NSRange& range, uint64_t length);
}  // namespace detail

// An attributed string of `text`; an absent text makes nothing.
template <class A>
std::optional<NSAttributedString> initWithString(const A& text) {
    if (detail::isAbsentArgument(text)) return std::nullopt;
    return NSAttributedString(detail::toText(text));
}
// A mutable attributed string of `text` with `attributes` (absent
// attributes: none); an absent text makes nothing.
template <class A>
std::optional<NSMutableAttributedString> initMutableWithString(
    const A& text, const NSAttributes* attributes = nullptr) {
    if (detail::isAbsentArgument(text)) return std::nullopt;
    return NSMutableAttributedString(detail::toText(text),
                                     attributes ? *attributes : NSAttributes{});
}

// The part in `range`, cut back to the end.
std::optional<NSAttributedString> attributedSubstringFromRange(const NSAttributedString& string,
                                                               NSRange range);

// The attribute operations test in this order: an empty range goes to the
// plain operation unchanged; an absent value, dictionary or name changes
// nothing and writes the entry; a range past the end is cut back.
bool addAttribute(NSMutableAttributedString& string, std::string_view name, const std::any& value,
                  NSRange range);
bool addAttributes(NSMutableAttributedString& string, const NSAttributes* attributes,
                   NSRange range);
bool setAttributes(NSMutableAttributedString& string, const NSAttributes* attributes,
                   NSRange range);
bool removeAttribute(NSMutableAttributedString& string, const char* name, NSRange range);

// Deletes `range`, cut back to the end, without an entry.
bool deleteCharactersInRange(NSMutableAttributedString& string, NSRange range);

// Replaces `range` (cut back to the end) with plain text or with an
// attributed string. An absent replacement, tested first, replaces nothing
// and writes "vsa_replaceCharactersInRange:withString:  str is nil".
template <class A>
bool replaceCharactersInRange(NSMutableAttributedString& string, NSRange range,
                              const A& replacement) {
    if (detail::isAbsentArgument(replacement)) {
        VSA_GUARD_LOG("vsa_replaceCharactersInRange:withString:  str is nil");
        return false;
    }
    if (!detail::cutBack(range, string.length())) return false;
    using U = detail::UnwrappedT<A>;
    if constexpr (std::is_base_of_v<NSAttributedString, U>) {
        string.replaceCharactersInRange(range, detail::toElement<NSAttributedString>(replacement));
    } else {
        string.replaceCharactersInRange(range, detail::toText(replacement));
    }
    return true;
}

}  // namespace vsa::guarded
