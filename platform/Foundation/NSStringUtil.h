#pragma once
// Strings are UTF-8 std::string. Every length, index and range the platform
// exposes counts UTF-16 code units, as the original string class did; these
// helpers give UTF-16 views of UTF-8 text. Invalid UTF-8 reads as U+FFFD.
//
// Slicing never splits a surrogate pair: when a cut falls inside one, the
// dangling half (a high surrogate at the end, a low one at the start) is
// dropped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NSCharacterSet;

// NSNotFound is the largest signed integer, as on the platform.
inline constexpr uint64_t NSNotFound = 0x7fffffffffffffffULL;

struct NSRange {
    uint64_t location = 0;
    uint64_t length = 0;
    uint64_t max() const { return location + length; }
    bool operator==(const NSRange&) const = default;
};
inline NSRange NSMakeRange(uint64_t location, uint64_t length) {
    return {location, length};
}
inline uint64_t NSMaxRange(NSRange r) {
    return r.location + r.length;
}

enum class NSComparisonResult : int { Ascending = -1, Same = 0, Descending = 1 };

// Search and comparison options (raw values of the platform).
using NSStringCompareOptions = unsigned;
inline constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
inline constexpr NSStringCompareOptions NSLiteralSearch = 2;
inline constexpr NSStringCompareOptions NSBackwardsSearch = 4;
inline constexpr NSStringCompareOptions NSNumericSearch = 64;

// --- UTF-16 views -----------------------------------------------------------
std::u16string toUTF16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string fromUTF16(std::u16string_view utf16);

uint64_t utf16Length(std::string_view s);
// The UTF-16 range [loc, loc + len) clamped to the string.
std::string utf16Substring(std::string_view s, uint64_t loc, uint64_t len);
std::string utf16SubstringToIndex(std::string_view s, uint64_t to);
std::string utf16SubstringFromIndex(std::string_view s, uint64_t from);
// The code unit at `index`, or 0 when out of range.
char16_t utf16CharacterAt(std::string_view s, uint64_t index);
// UTF-8 byte offset -> UTF-16 offset (an offset inside a sequence counts as
// its start; past the end clamps to the length).
uint64_t utf16OffsetFromUTF8(std::string_view s, uint64_t byteOffset);
// UTF-16 offset -> UTF-8 byte offset (an offset inside a surrogate pair maps
// to the start of its character; past the end clamps to the size).
uint64_t utf8OffsetFromUTF16(std::string_view s, uint64_t utf16Offset);

// --- Search and edit --------------------------------------------------------
// {NSNotFound, 0} when absent or when `target` is empty.
NSRange rangeOfString(std::string_view s, std::string_view target,
                      NSStringCompareOptions options = 0);
// As on the platform, an empty prefix or suffix never matches.
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
// An empty separator gives the whole string as the one component.
std::vector<std::string> componentsSeparatedByString(std::string_view s,
                                                     std::string_view separator);
std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement);
// Replaces a UTF-16 range. A range starting past the end leaves the string
// unchanged (the platform raised); a range running past the end is clamped.
std::string stringByReplacingCharactersInRange(std::string_view s, NSRange range,
                                               std::string_view replacement);
std::string stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set);
// Bytes of `characters` (ASCII white space by default) cut from both ends;
// for protocol text (headers, parameters) where Unicode spaces are data.
inline constexpr std::string_view kASCIIWhitespace = " \t\r\n";
std::string_view trimASCII(std::string_view s, std::string_view characters = kASCIIWhitespace);

// --- Case -------------------------------------------------------------------
// ASCII letters only; other bytes are kept.
std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);
char lowercaseASCII(char c);
// Equal when lower-cased in ASCII.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);
// Full Unicode case mapping in the root locale ("ß" -> "SS").
std::string lowercaseString(std::string_view s);
std::string uppercaseString(std::string_view s);

// --- Numbers in text --------------------------------------------------------
// Skips leading white space, takes an optional sign and digits and stops at
// the first non-digit; saturates at the type's limits; 0 without digits.
int64_t integerValue(std::string_view s);
int32_t intValue(std::string_view s);
// The leading decimal number (sign, digits, fraction, exponent), else 0.
double doubleValue(std::string_view s);
float floatValue(std::string_view s);
// True for a leading "Y", "y", "T", "t" or a non-zero integer, after white
// space and an optional sign.
bool boolValue(std::string_view s);

// Compares by UTF-16 code units; NSNumericSearch compares digit runs by their
// value ("a9" < "a10"), NSCaseInsensitiveSearch folds case.
NSComparisonResult compare(std::string_view a, std::string_view b,
                           NSStringCompareOptions options = 0);
