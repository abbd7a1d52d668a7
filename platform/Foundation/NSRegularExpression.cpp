/*
 * Searches UTF-8 text with ICU regular expressions and reports matches as UTF-16 ranges. Patterns
 * and text are converted to UTF-16 first, so the offsets ICU returns need no translation.
 * regularExpressionWithPattern compiles once and keeps the result; enumerateMatchesInString then
 * runs a new matcher per call, and the other instance searches hand it, directly or through
 * firstMatchInString, a small block, so range clamping and group handling live in one place.
 * fullMatch stands apart: it compiles its pattern on each call and keeps nothing.
 */
#include "Foundation/NSRegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Foundation/NSError.h"

namespace {
// NSCocoaErrorDomain code for an invalid pattern.
constexpr int64_t kInvalidPatternError = 2048;

// The bits are mapped one by one because the two sets of values differ: 1 means case-insensitive
// here but UREGEX_UNIX_LINES in ICU. Bits not listed are dropped.
uint32_t icuFlags(NSRegularExpressionOptions o) {
    uint32_t f = 0;
    if (o & NSRegularExpressionCaseInsensitive) f |= UREGEX_CASE_INSENSITIVE;
    if (o & NSRegularExpressionAllowCommentsAndWhitespace) f |= UREGEX_COMMENTS;
    if (o & NSRegularExpressionIgnoreMetacharacters) f |= UREGEX_LITERAL;
    if (o & NSRegularExpressionDotMatchesLineSeparators) f |= UREGEX_DOTALL;
    if (o & NSRegularExpressionAnchorsMatchLines) f |= UREGEX_MULTILINE;
    if (o & NSRegularExpressionUseUnixLineSeparators) f |= UREGEX_UNIX_LINES;
    if (o & NSRegularExpressionUseUnicodeWordBoundaries) f |= UREGEX_UWORD;
    return f;
}

icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern,
                                           NSRegularExpressionOptions options, std::string* why) {
    UParseError pe{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), pe, status));
    // pe locates the error within the pattern. A caller with no use for the text passes a null
    // why, as fullMatch does.
    if (U_FAILURE(status)) {
        if (why) {
            *why = std::string("invalid pattern (") + u_errorName(status) + ") at line " +
                   std::to_string(pe.line) + ", offset " + std::to_string(pe.offset);
        }
        return nullptr;
    }
    return p;
}
}  // namespace

// Defined here, where the ICU header is included, because the class header only forward-declares
// icu::RegexPattern and unique_ptr needs the complete type to delete it.
NSRegularExpression::~NSRegularExpression() = default;

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(
    std::string_view pattern, NSRegularExpressionOptions options, NSError* error) {
    std::string why;
    auto compiled = compile(pattern, options, &why);
    if (!compiled) {
        setError(error, NSError::make(NSCocoaErrorDomain, kInvalidPatternError, why));
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<NSRegularExpression> re(new NSRegularExpression());
    re->pattern_ = std::string(pattern);
    re->compiled_ = std::move(compiled);
    return re;
}

void NSRegularExpression::enumerateMatchesInString(
    std::string_view string, NSMatchingOptions, NSRange range,
    const std::function<void(const NSTextCheckingResult&, bool*)>& block) const {
    if (!block) return;
    // The matcher refers to this string without copying it, so text must be declared before m and
    // outlive it.
    const icu::UnicodeString text = toUnicode(string);
    const uint64_t n = static_cast<uint64_t>(text.length());
    if (range.location > n) return;
    // Clamping the length before adding keeps the sum from overflowing: for 5 units and {2,
    // NSNotFound}, end is 2 + min(NSNotFound, 3) = 5. A location equal to n passes the check
    // above, so an empty match at the end can still be found.
    const uint64_t end = range.location + std::min(range.length, n - range.location);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(text, status));
    if (U_FAILURE(status)) return;
    m->region(static_cast<int64_t>(range.location), static_cast<int64_t>(end), status);
    if (U_FAILURE(status)) return;
    bool stop = false;
    // stop is tested before the next search begins. A failure inside find ends the loop, and
    // matches already given to the block stand.
    while (!stop && m->find(status) && U_SUCCESS(status)) {
        NSTextCheckingResult r;
        const int32_t groups = m->groupCount();
        r.ranges.reserve(static_cast<size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            const int32_t s = m->start(g, status);
            const int32_t e = m->end(g, status);
            if (U_FAILURE(status)) return;
            // ICU gives start -1 for a group that took no part: (a)|(b) on "b" yields {0, 1},
            // {NSNotFound, 0}, {0, 1}.
            r.ranges.push_back(
                s < 0 ? NSRange{NSNotFound, 0}
                      : NSRange{static_cast<uint64_t>(s), static_cast<uint64_t>(e - s)});
        }
        r.range = r.ranges[0];
        block(r, &stop);
    }
}

std::vector<NSTextCheckingResult> NSRegularExpression::matchesInString(std::string_view string,
                                                                       NSMatchingOptions options,
                                                                       NSRange range) const {
    std::vector<NSTextCheckingResult> out;
    enumerateMatchesInString(string, options, range,
                             [&](const NSTextCheckingResult& r, bool*) { out.push_back(r); });
    return out;
}

std::optional<NSTextCheckingResult> NSRegularExpression::firstMatchInString(
    std::string_view string, NSMatchingOptions options, NSRange range) const {
    std::optional<NSTextCheckingResult> first;
    enumerateMatchesInString(string, options, range,
                             [&](const NSTextCheckingResult& r, bool* stop) {
                                 first = r;
                                 *stop = true;
                             });
    return first;
}

uint64_t NSRegularExpression::numberOfMatchesInString(std::string_view string,
                                                      NSMatchingOptions options,
                                                      NSRange range) const {
    uint64_t n = 0;
    enumerateMatchesInString(string, options, range,
                             [&](const NSTextCheckingResult&, bool*) { ++n; });
    return n;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(std::string_view string,
                                                       NSMatchingOptions options,
                                                       NSRange range) const {
    auto m = firstMatchInString(string, options, range);
    return m ? m->range : NSRange{NSNotFound, 0};
}

bool NSRegularExpression::fullMatch(std::string_view pattern, std::string_view string,
                                    NSRegularExpressionOptions options) {
    auto compiled = compile(pattern, options, nullptr);
    if (!compiled) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toUnicode(string);
    std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(text, status));
    if (U_FAILURE(status)) return false;
    // matches() must consume the whole text, so the pattern b does not match "abc". An engine
    // failure counts as no match.
    const bool matched = m->matches(status);
    return U_SUCCESS(status) && matched;
}
