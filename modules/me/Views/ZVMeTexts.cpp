/*
 * Fills "%@" markers from left to right, with a position that is carried from one fill to the
 * next. A format with too few markers drops the surplus values.
 */
#include "modules/me/Views/ZVMeTexts.h"

namespace zvme {

namespace {

void fillNext(std::string& text, size_t& from, const std::optional<std::string>& value) {
    const size_t at = text.find("%@", from);
    if (at == std::string::npos) return;
    const std::string filler = value.value_or("");
    text.replace(at, 2, filler);
    // Continuing after the inserted text keeps a "%@" inside the first value from being filled:
    // "%@-%@" with "a%@" and "b" gives "a%@-b".
    from = at + filler.size();
}

}  // namespace

std::string format(const std::string& format, const std::optional<std::string>& value) {
    std::string text = format;
    size_t from = 0;
    fillNext(text, from, value);
    return text;
}

std::string format(const std::string& format, const std::optional<std::string>& first,
                   const std::optional<std::string>& second) {
    std::string text = format;
    size_t from = 0;
    fillNext(text, from, first);
    fillNext(text, from, second);
    return text;
}

}  // namespace zvme
