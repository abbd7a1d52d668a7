#pragma once
// Checked string operations on UTF-8 text, with indexes, lengths and ranges
// in UTF-16 code units as the platform counts them. Text that cannot be
// made answers nothing, absent text is not appended or inserted, and a
// range running past the end is cut back to the end (reads) or refused
// with an entry (deleting from a mutable string).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Vessa/Extension/Guards/GuardSupport.h"

namespace vsa::guarded {

// Text from a NUL-terminated UTF-8 C string; an absent one makes nothing
// and writes "Invalid args initWithCString nil cstring".
std::optional<std::string> initWithCString(const char* cstring);

// `string` followed by `other`; an absent `other` gives `string` unchanged.
template <class A>
std::string stringByAppendingString(std::string_view string, const A& other) {
    std::string out(string);
    if (detail::isAbsentArgument(other)) return out;
    out += detail::toText(other);
    return out;
}

// From UTF-16 index `index` to the end; an index past the length answers
// nothing (index == length gives the empty text).
std::optional<std::string> substringFromIndex(std::string_view string, uint64_t index);
// Up to UTF-16 index `index`; an index past the length gives the whole text.
std::string substringToIndex(std::string_view string, uint64_t index);
// The UTF-16 `range`, cut back to the end when it runs past it; nothing
// when it runs past the end and starts at or after it.
std::optional<std::string> substringWithRange(std::string_view string, NSRange range);

// ---- Mutable strings -------------------------------------------------------

namespace detail {
[[nodiscard]] bool appendChecked(bool absent, const std::string& description);
[[nodiscard]] bool insertChecked(std::string_view string, bool absent,
                                 const std::string& description, uint64_t index);
void insertAt(std::string& string, std::string_view other, uint64_t index);
}  // namespace detail

// Appends `other`; an absent one appends nothing: "Invalid args appendString:[%@]".
template <class A>
bool appendString(std::string& string, const A& other) {
    const bool absent = detail::isAbsentArgument(other);
    if (!detail::appendChecked(absent, absent ? "(null)" : std::string())) return false;
    string += detail::toText(other);
    return true;
}

// Appends the printf-style text of `format` through appendString; an absent
// format appends nothing and writes nothing.
bool appendFormat(std::string& string, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Inserts `other` at UTF-16 index `index` (index == length appends). An
// absent text or an index past the length inserts nothing and writes
// "Invalid args insertString:[%@] atIndex:[%@]".
template <class A>
bool insertString(std::string& string, const A& other, uint64_t index) {
    const bool absent = detail::isAbsentArgument(other);
    if (!detail::insertChecked(string, absent, detail::describe(other), index)) return false;
    detail::insertAt(string, detail::toText(other), index);
    return true;
}

// Deletes the UTF-16 `range`; a range running past the end deletes nothing
// at all and writes "Invalid args deleteCharactersInRange:[%@]".
bool deleteCharactersInRange(std::string& string, NSRange range);

}  // namespace vsa::guarded
