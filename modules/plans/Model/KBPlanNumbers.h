#pragma once
// Numbers that plan and share bodies hold as text. Both readings ignore the
// process locale, never throw, and saturate instead of overflowing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.h"

// Leading blanks, an optional sign and digits; the fraction is dropped and a
// text without a leading number reads 0 ("12.9" → 12, "x" → 0).
int64_t kb_integerValue(std::string_view text);
inline int64_t kb_integerValue(const std::string& text) {
    return kb_integerValue(std::string_view(text));
}
inline int64_t kb_integerValue(const char* text) {
    return kb_integerValue(std::string_view(text));
}
inline int64_t kb_integerValue(const std::optional<std::string>& text) {
    return text ? kb_integerValue(std::string_view(*text)) : 0;
}
// The leading decimal number ("2.5x" → 2.5, "-.5" → -0.5, "x" → 0).
double kb_floatValue(std::string_view text);
inline double kb_floatValue(const std::string& text) {
    return kb_floatValue(std::string_view(text));
}
inline double kb_floatValue(const char* text) {
    return kb_floatValue(std::string_view(text));
}
inline double kb_floatValue(const std::optional<std::string>& text) {
    return text ? kb_floatValue(std::string_view(*text)) : 0;
}
// An amount read to the nearest cent (its leading decimal number).
int64_t kb_centsValue(const std::optional<std::string>& text);
// "12.50" of 1250 cents.
std::string kb_centsText(int64_t cents);
// printf "%.2f" without the locale.
std::string kb_fixed2(double value);

// The text a body field gives: a text as it stands, a number as its shortest
// decimal text (1 → "1", 2.5 → "2.5"); null or missing gives no value.
// Anything else (an object, a list, true/false) makes the field unreadable.
struct KBTextField {
    std::optional<std::string> value;
    bool readable = true;
};
KBTextField kb_textField(const JsonValue& object, const char* key);
// Fills `field` from `key`; false when the value is of a kind text cannot hold.
bool kb_readText(const JsonValue& object, const char* key, std::optional<std::string>& field);
