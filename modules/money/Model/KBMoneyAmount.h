#pragma once
// Amounts of money as the client handles them: typed as text, compared and
// summed in 64-bit cents, shown from the cents. A float cannot hold the cent
// of large amounts, so no amount passes through one.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Json.h"

// Whether an amount field may hold `text`: empty, or up to nine whole digits
// without a leading zero (a lone "0" aside) and up to two decimals.
bool kb_amountTextAcceptable(const std::string& text);
// Whether a count field may hold `text`: empty, or 1 to 999999.
bool kb_countTextAcceptable(const std::string& text);
// The amount text as sent: a trailing "." dropped ("12." → "12").
std::string kb_canonicalAmountText(const std::string& text);
// The cents of an acceptable amount text; nullopt for an empty one.
std::optional<int64_t> kb_centsOfText(const std::string& text);
// The cents of a number in a reply: a JSON number, or a numeric text, rounded
// to the nearest cent with halves away from zero. Missing for anything
// else, a value that is not finite, or one past 10^13 yuan.
std::optional<int64_t> kb_centsOfJson(const JsonValue& value);
// "%.2f" of the amount: 880 → "8.80".
std::string kb_moneyTwoDecimals(int64_t cents);
// The shortest decimal text: 125050 → "1250.5", 20000 → "200".
std::string kb_moneyPlain(int64_t cents);
