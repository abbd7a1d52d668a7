#pragma once
// Regular expressions over ICU. Every range is in UTF-16 units of the
// searched string; `\w` and the other classes are Unicode-aware.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

#include "Foundation/NSStringUtil.h"

struct NSError;
U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

using NSRegularExpressionOptions = unsigned;
inline constexpr NSRegularExpressionOptions NSRegularExpressionCaseInsensitive = 1;
inline constexpr NSRegularExpressionOptions NSRegularExpressionAllowCommentsAndWhitespace = 2;
inline constexpr NSRegularExpressionOptions NSRegularExpressionIgnoreMetacharacters = 4;
inline constexpr NSRegularExpressionOptions NSRegularExpressionDotMatchesLineSeparators = 8;
inline constexpr NSRegularExpressionOptions NSRegularExpressionAnchorsMatchLines = 16;
inline constexpr NSRegularExpressionOptions NSRegularExpressionUseUnixLineSeparators = 32;
inline constexpr NSRegularExpressionOptions NSRegularExpressionUseUnicodeWordBoundaries = 64;

// Matching options are accepted for the platform's signatures; no caller
// needs one, so none changes the search.
using NSMatchingOptions = unsigned;

// One match: the whole match and each capture group; a group that did not
// take part is {NSNotFound, 0}.
struct NSTextCheckingResult {
    NSRange range{NSNotFound, 0};
    std::vector<NSRange> ranges;  // ranges[0] == range

    size_t numberOfRanges() const { return ranges.size(); }
    NSRange rangeAtIndex(size_t i) const {
        return i < ranges.size() ? ranges[i] : NSRange{NSNotFound, 0};
    }
};

class NSRegularExpression {
  public:
    // nullptr and an error (NSCocoaErrorDomain 2048) for a bad pattern.
    [[nodiscard]] static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(
        std::string_view pattern, NSRegularExpressionOptions options = 0, NSError* error = nullptr);
    ~NSRegularExpression();

    const std::string& pattern() const { return pattern_; }

    // `range` limits the search (UTF-16 units, clamped to the string);
    // {0, NSNotFound} or omitted means the whole string.
    std::vector<NSTextCheckingResult> matchesInString(std::string_view string,
                                                      NSMatchingOptions options = 0,
                                                      NSRange range = {0, NSNotFound}) const;
    std::optional<NSTextCheckingResult> firstMatchInString(std::string_view string,
                                                           NSMatchingOptions options = 0,
                                                           NSRange range = {0, NSNotFound}) const;
    uint64_t numberOfMatchesInString(std::string_view string, NSMatchingOptions options = 0,
                                     NSRange range = {0, NSNotFound}) const;
    NSRange rangeOfFirstMatchInString(std::string_view string, NSMatchingOptions options = 0,
                                      NSRange range = {0, NSNotFound}) const;
    // Calls `block` for each match in order; setting *stop ends the search.
    void enumerateMatchesInString(
        std::string_view string, NSMatchingOptions options, NSRange range,
        const std::function<void(const NSTextCheckingResult&, bool* stop)>& block) const;

    // True when the whole of `string` matches `pattern` (the predicate
    // "MATCHES" test). A bad pattern matches nothing.
    static bool fullMatch(std::string_view pattern, std::string_view string,
                          NSRegularExpressionOptions options = 0);

  private:
    NSRegularExpression() = default;
    std::string pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
};
