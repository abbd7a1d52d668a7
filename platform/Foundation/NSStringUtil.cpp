/*
 * Gives UTF-8 strings the UTF-16 indexing, searching, case mapping and number parsing of the
 * platform's string class. Functions that take or return UTF-16 positions mostly convert the whole
 * text, work on code units and convert back, so their cost grows with the full length even for one
 * character. Cuts go through sliceUnits, which keeps surrogate pairs whole. Splitting, replacing
 * by string, trimming and number parsing stay on the UTF-8 bytes. The functions share no state
 * except a C locale created on first use.
 */
#include "Foundation/NSStringUtil.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <limits>
#include <locale.h>

#include "Foundation/NSCharacterSet.h"

namespace {
icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUTF8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Slices [from, to) of UTF-16 text, dropping a half of a surrogate pair cut
// at either end.
std::u16string sliceUnits(const std::u16string& u, uint64_t from, uint64_t to) {
    const uint64_t n = u.size();
    if (from > n) from = n;
    if (to > n) to = n;
    // This test also guarantees from < n, which makes reading u[from] below valid.
    if (to <= from) return {};
    // For "a😀b" (units a, D83D, DE00, b) a start of 2 moves to 3 and an end of 2 moves back to 1,
    // so the slice [1, 2) becomes empty.
    if (U16_IS_TRAIL(u[from]) && from > 0 && U16_IS_LEAD(u[from - 1])) ++from;
    if (to < n && U16_IS_TRAIL(u[to]) && U16_IS_LEAD(u[to - 1])) --to;
    if (to <= from) return {};
    return u.substr(from, to - from);
}

// Folds each unit by itself with simple folding, so the length never changes and a position in the
// folded text is also valid in the original; "ß" stays one unit. Surrogates are left alone, so
// characters beyond U+FFFF compare with their case intact.
std::u16string foldCase(std::u16string u) {
    for (auto& c : u) {
        if (!U16_IS_SURROGATE(c)) c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    return u;
}

bool isSpace(UChar32 c) {
    return u_isUWhiteSpace(c);
}

// Skips leading white space; returns the byte offset of the first other
// character.
size_t skipWhiteSpace(std::string_view s) {
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        // U8_NEXT gives a negative c for ill-formed bytes, which end the white space. i moves only
        // after a whole character is accepted, so the result is on a character boundary.
        if (c < 0 || !isSpace(c)) break;
        i = next;
    }
    return static_cast<size_t>(i);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number of `s` (after white space) as ASCII text, or
// empty when there is none.
std::string leadingDecimal(std::string_view s) {
    size_t i = skipWhiteSpace(s);
    std::string out;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) out += s[i++], ++digits;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && isDigit(s[i])) out += s[i++], ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." and "-" are
    // not.
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        // The exponent is collected apart and added only if it has digits, so "1e+" gives "1" and
        // "2e3x" gives "2e3".
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) exp += s[j++], ++expDigits;
        if (expDigits > 0) out += exp;
    }
    return out;
}

// A fixed "C" locale keeps "." as the decimal point whatever locale the process has set. It is
// created once and kept for the life of the process.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}
}  // namespace

std::u16string toUTF16(std::string_view utf8) {
    icu::UnicodeString u = toUnicode(utf8);
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

std::string fromUTF16(std::u16string_view utf16) {
    return toUTF8(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())));
}

uint64_t utf16Length(std::string_view s) {
    return static_cast<uint64_t>(toUnicode(s).length());
}

std::string utf16Substring(std::string_view s, uint64_t loc, uint64_t len) {
    const std::u16string u = toUTF16(s);
    if (loc >= u.size()) return {};
    // The check above keeps the subtraction from wrapping, and taking the minimum first keeps loc
    // + len from overflowing: 5 units with loc 2 and len NSNotFound give the slice [2, 5).
    return fromUTF16(sliceUnits(u, loc, loc + std::min<uint64_t>(len, u.size() - loc)));
}

std::string utf16SubstringToIndex(std::string_view s, uint64_t to) {
    return utf16Substring(s, 0, to);
}

std::string utf16SubstringFromIndex(std::string_view s, uint64_t from) {
    const std::u16string u = toUTF16(s);
    return fromUTF16(sliceUnits(u, from, u.size()));
}

char16_t utf16CharacterAt(std::string_view s, uint64_t index) {
    const std::u16string u = toUTF16(s);
    // The unit may be half of a surrogate pair: index 0 of "😀" gives 0xD83D.
    return index < u.size() ? u[index] : 0;
}

uint64_t utf16OffsetFromUTF8(std::string_view s, uint64_t byteOffset) {
    if (byteOffset > s.size()) byteOffset = s.size();
    // Back up to the start of the sequence the offset falls in.
    while (byteOffset > 0 && byteOffset < s.size() &&
           U8_IS_TRAIL(static_cast<uint8_t>(s[byteOffset])))
        --byteOffset;
    // The prefix now ends on a character boundary: in "éa", byte offset 1 backs up to 0 and gives
    // 0, while offset 2 gives 1.
    return utf16Length(s.substr(0, byteOffset));
}

uint64_t utf8OffsetFromUTF16(std::string_view s, uint64_t utf16Offset) {
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    uint64_t units = 0;
    while (i < n) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        // Ill-formed bytes have a negative c and count as one unit, the width of U+FFFD. In "a😀b",
        // offset 2 stops before the emoji, since 1 + 2 > 2, and gives byte 1; offset 3 gives byte
        // 5.
        const uint64_t w = (c >= 0x10000) ? 2 : 1;
        if (units + w > utf16Offset) break;
        units += w;
        i = next;
    }
    return static_cast<uint64_t>(i);
}

NSRange rangeOfString(std::string_view s, std::string_view target, NSStringCompareOptions options) {
    if (target.empty() || s.empty()) return {NSNotFound, 0};
    std::u16string hay = toUTF16(s), needle = toUTF16(target);
    if (options & NSCaseInsensitiveSearch) {
        hay = foldCase(std::move(hay));
        needle = foldCase(std::move(needle));
    }
    const size_t pos = (options & NSBackwardsSearch) ? hay.rfind(needle) : hay.find(needle);
    if (pos == std::u16string::npos) return {NSNotFound, 0};
    // The needle's length serves for the original text too, because foldCase keeps lengths. The
    // search compares units exactly, so a precomposed "é" does not find "e" followed by a
    // combining accent.
    return {pos, needle.size()};
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
    // The size test must come first, or the subtraction would wrap and substr would throw.
    return !suffix.empty() && s.size() >= suffix.size() &&
           s.substr(s.size() - suffix.size()) == suffix;
}

// UTF-8 is self-synchronising, so byte-wise search of valid text never finds
// a match that starts inside a character.
std::vector<std::string> componentsSeparatedByString(std::string_view s,
                                                     std::string_view separator) {
    std::vector<std::string> out;
    // An empty separator would be found at start again and again without advancing, so it must
    // return before the loop.
    if (separator.empty()) {
        out.emplace_back(s);
        return out;
    }
    size_t start = 0;
    for (size_t pos; (pos = s.find(separator, start)) != std::string_view::npos;
         start = pos + separator.size()) {
        out.emplace_back(s.substr(start, pos - start));
    }
    // The tail is added even when empty, so n separators give n + 1 components: "a,,b" gives "a",
    // "", "b", and "a," gives "a", "".
    out.emplace_back(s.substr(start));
    return out;
}

std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement) {
    if (target.empty()) return std::string(s);
    std::string out;
    size_t start = 0;
    // The search resumes after each match in the source, so matches do not overlap and
    // replacements are not searched again: "aa" to "b" turns "aaa" into "ba".
    for (size_t pos; (pos = s.find(target, start)) != std::string_view::npos;
         start = pos + target.size()) {
        out.append(s.substr(start, pos - start)).append(replacement);
    }
    out.append(s.substr(start));
    return out;
}

std::string stringByReplacingCharactersInRange(std::string_view s, NSRange range,
                                               std::string_view replacement) {
    const std::u16string u = toUTF16(s);
    if (range.location > u.size()) return std::string(s);
    const uint64_t end =
        range.location + std::min<uint64_t>(range.length, u.size() - range.location);
    // Both kept parts pass through sliceUnits, so an edge inside a pair removes the whole
    // character: replacing {1, 1} of "a😀b" with "x" gives "axb". A location equal to the size
    // appends.
    return fromUTF16(sliceUnits(u, 0, range.location)) + std::string(replacement) +
           fromUTF16(sliceUnits(u, end, u.size()));
}

std::string stringByTrimmingCharactersInSet(std::string_view s, const NSCharacterSet& set) {
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        if (c < 0 || !set.characterIsMember(static_cast<char32_t>(c))) break;
        begin = next;
    }
    int32_t end = n;
    // begin is on a character boundary, so stepping back by whole characters cannot pass it. If
    // everything was trimmed, begin is already n and this loop does not run. Ill-formed bytes stop
    // either loop and are kept.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s.data(), 0, prev, c);
        if (c < 0 || !set.characterIsMember(static_cast<char32_t>(c))) break;
        end = prev;
    }
    return std::string(s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::string_view trimASCII(std::string_view s, std::string_view characters) {
    const size_t begin = s.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    // begin exists, so the last such character does too. For "  a b " the two are 2 and 4, giving
    // length 3.
    return s.substr(begin, s.find_last_not_of(characters) - begin + 1);
}

char lowercaseASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = lowercaseASCII(c);
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowercaseASCII(a[i]) != lowercaseASCII(b[i])) return false;
    return true;
}

std::string uppercase(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowercaseString(std::string_view s) {
    icu::UnicodeString u = toUnicode(s);
    // The root locale keeps results the same for every user language; under Turkish rules "I"
    // would become a dotless i. The length may change, so offsets into the input do not carry
    // over.
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

std::string uppercaseString(std::string_view s) {
    icu::UnicodeString u = toUnicode(s);
    u.toUpper(icu::Locale::getRoot());
    return toUTF8(u);
}

int64_t integerValue(std::string_view s) {
    size_t i = skipWhiteSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate as a negative number so INT64_MIN is reachable.
    int64_t v = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const int d = s[i] - '0';
        if (saturated) continue;
        // True when v * 10 - d would pass kMin. With v = -922337203685477580, d = 8 still fits and
        // gives exactly kMin, while d = 9 saturates.
        if (v < (kMin + d) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 - d;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative) return v;
    // Negating kMin would overflow, so "9223372036854775808" gives the maximum instead.
    return v == kMin ? std::numeric_limits<int64_t>::max() : -v;
}

int32_t intValue(std::string_view s) {
    const int64_t v = integerValue(s);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double doubleValue(std::string_view s) {
    const std::string text = leadingDecimal(s);
    if (text.empty()) return 0;
    // strtod_l sees only the text leadingDecimal accepted, so forms it would otherwise read, such
    // as "inf" or "0x10", give 0 here.
    return strtod_l(text.c_str(), nullptr, cLocale());
}

float floatValue(std::string_view s) {
    const std::string text = leadingDecimal(s);
    if (text.empty()) return 0;
    // Parsed directly as a float, which avoids rounding twice by way of double.
    return strtof_l(text.c_str(), nullptr, cLocale());
}

bool boolValue(std::string_view s) {
    size_t i = skipWhiteSpace(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i < s.size() && (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't')) return true;
    while (i < s.size() && s[i] == '0') ++i;
    // After the zeros, a digit 1 to 9 means a non-zero integer: "007" is true, while "000" and
    // "0.5" are false, since the scan stops at the point.
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

NSComparisonResult compare(std::string_view a, std::string_view b, NSStringCompareOptions options) {
    std::u16string x = toUTF16(a), y = toUTF16(b);
    if (options & NSCaseInsensitiveSearch) {
        x = foldCase(std::move(x));
        y = foldCase(std::move(y));
    }
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if ((options & NSNumericSearch) && digit(x[i]) && digit(y[j])) {
            // Compare the digit runs by value: skip leading zeros, then the
            // longer run is larger, else the first differing digit decides.
            while (i < x.size() && x[i] == u'0') ++i;
            while (j < y.size() && y[j] == u'0') ++j;
            size_t ei = i, ej = j;
            while (ei < x.size() && digit(x[ei])) ++ei;
            while (ej < y.size() && digit(y[ej])) ++ej;
            // Comparing run lengths needs no conversion to a number, so runs of any length work.
            // In "a9" and "a10" the runs are 1 and 2 digits long, so "a9" comes first.
            if (ei - i != ej - j)
                return ei - i < ej - j ? NSComparisonResult::Ascending
                                       : NSComparisonResult::Descending;
            for (; i < ei; ++i, ++j) {
                if (x[i] != y[j])
                    return x[i] < y[j] ? NSComparisonResult::Ascending
                                       : NSComparisonResult::Descending;
            }
            // Equal runs leave i and j just past their digits, possibly at the end, so the loop
            // condition must be tested again. Skipped zeros do not count: "a09" and "a9" compare
            // as Same.
            continue;
        }
        // Unit order differs from code point order: "😀" starts with D83D and so sorts before
        // U+FF21.
        if (x[i] != y[j])
            return x[i] < y[j] ? NSComparisonResult::Ascending : NSComparisonResult::Descending;
        ++i, ++j;
    }
    // One text has run out, and whichever has units left is the larger: "ab" comes before "abc".
    const bool xLeft = i < x.size(), yLeft = j < y.size();
    if (xLeft == yLeft) return NSComparisonResult::Same;
    return xLeft ? NSComparisonResult::Descending : NSComparisonResult::Ascending;
}
