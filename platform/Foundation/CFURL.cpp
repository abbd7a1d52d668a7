#include "Foundation/CFURL.h"

#include "Foundation/NSURLPercentEncoding.h"

using namespace platform::detail;

namespace {
bool contains(std::string_view set, char32_t cp) {
    size_t i = 0;
    char32_t c;
    while (i < set.size()) {
        if (!nextCodePoint(set, i, c)) {
            ++i;  // skip a malformed byte of the set itself
            continue;
        }
        if (c == cp) return true;
    }
    return false;
}
}  // namespace

std::string CFURLCreateStringByAddingPercentEscapes(
    std::string_view string, std::string_view charactersToLeaveUnescaped,
    std::string_view legalURLCharactersToBeEscaped) {
    // A malformed byte cannot be left raw: it is escaped on its own.
    return *percentEncodeCodePoints(
        string,
        [&](char32_t cp) {
            return !(isNeverInURL(cp) || contains(legalURLCharactersToBeEscaped, cp)) ||
                   contains(charactersToLeaveUnescaped, cp);
        },
        true);
}
