/*
 * Reads numbers held as text and writes amounts back as text, by hand where rounding, overflow or
 * the locale matter. The three readers skip blanks, take one sign and then digits, stop at the
 * first character that does not fit, and clamp oversized input. kb_textField sorts a JSON field
 * into text, absent or unreadable, and kb_readText stores that outcome for the record readers.
 */
#include "modules/plans/Model/KBPlanNumbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

int64_t kb_integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        // Tested before multiplying, because signed overflow is undefined. With v at
        // 922337203685477580 a next digit 7 still fits, while 8 lowers the bound to
        // 922337203685477579 and returns the limit.
        if (v > (kMax - d) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

double kb_floatValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Digits are gathered as a decimal mantissa and a power of ten, so the
    // reading matches the C library's without depending on its locale.
    std::string digits;
    // Tracks how far the gathered digits are from the true scale: up for each whole digit beyond
    // the 40 kept, down for each fraction digit kept. "12.5e1" gathers "125" with -1, the written
    // exponent adds 1, and strtod reads "125e0".
    int exponent = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
        if (digits.size() < 40)
            digits.push_back(text[i]);
        else
            ++exponent;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
            if (digits.size() < 40) {
                digits.push_back(text[i]);
                --exponent;
            }
    }
    if (!any) return 0;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (text[j] == '+' || text[j] == '-') expNegative = text[j++] == '-';
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            // Growth stops once e reaches 100000, so it stays below 1000000 and cannot overflow an
            // int.
            int e = 0;
            for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
                if (e < 100000) e = e * 10 + (text[j] - '0');
            exponent += expNegative ? -e : e;
        }
    }
    // The C locale's strtod on a canonical text: digits, 'e', exponent.
    std::string canonical = (digits.empty() ? "0" : digits) + "e" + std::to_string(exponent);
    double v = std::strtod(canonical.c_str(), nullptr);
    if (std::isinf(v)) v = std::numeric_limits<double>::max();
    return negative ? -v : v;
}

int64_t kb_centsValue(const std::optional<std::string>& text) {
    // Read in decimal, not through a double, so "0.015" rounds up as written.
    if (!text) return 0;
    std::string_view t = *text;
    size_t i = 0;
    while (i < t.size() && blank(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    constexpr int64_t kLimit = 90'000'000'000'000'000;  // cents, well inside int64_t
    int64_t whole = 0;
    bool saturated = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        // The bound leaves room for one more digit: a whole part of 89999999999999 can still take
        // a 9 and gives 89999999999999900 cents, just under kLimit.
        if (whole > (kLimit / 100 - 9) / 10) saturated = true;
        if (!saturated) whole = whole * 10 + (t[i] - '0');
    }
    int fraction[3] = {0, 0, 0};
    if (i < t.size() && t[i] == '.')
        for (int k = 0, j = static_cast<int>(i) + 1;
             j < static_cast<int>(t.size()) && t[j] >= '0' && t[j] <= '9'; ++j, ++k)
            if (k < 3) fraction[k] = t[j] - '0';
    if (saturated) return negative ? -kLimit : kLimit;
    // The third fraction digit alone decides the rounding, and it works on the magnitude: "0.015"
    // gives 0 + 0 + 1 + 1 = 2 cents, "-0.015" gives -2 and "0.0149" gives 1.
    int64_t cents = whole * 100 + fraction[0] * 10 + fraction[1] + (fraction[2] >= 5 ? 1 : 0);
    return negative ? -cents : cents;
}

std::string kb_centsText(int64_t cents) {
    const bool negative = cents < 0;
    // Negated as unsigned, since the smallest int64_t has no positive counterpart. -5 becomes 5
    // and prints as "-0.05".
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : cents;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return buf;
}

std::string kb_fixed2(double value) {
    if (!std::isfinite(value)) value = 0;
    // The largest double has 309 digits before the point, so sign, point, decimals and terminator
    // still fit.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    // A locale with a decimal comma must not reach the wire.
    std::string out = buf;
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

KBTextField kb_textField(const JsonValue& object, const char* key) {
    KBTextField f;
    if (!object.is_object()) return f;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return f;
    if (it->is_string()) {
        f.value = it->get<std::string>();
    } else if (it->is_number()) {
        f.value = it->dump();
    } else {
        f.readable = false;
    }
    return f;
}

bool kb_readText(const JsonValue& object, const char* key, std::optional<std::string>& field) {
    KBTextField f = kb_textField(object, key);
    // Assigned on failure too, so an unreadable value clears the field, and a caller that ignores
    // the return value sees it as missing.
    field = std::move(f.value);
    return f.readable;
}
