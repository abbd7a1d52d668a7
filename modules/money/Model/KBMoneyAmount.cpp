/*
 * Converts amounts between text, reply numbers and 64-bit cents. Typed text is matched against the
 * field pattern, put in canonical form and read digit by digit in kb_centsOfText, while
 * kb_centsOfJson has to accept doubles and therefore rounds. On the way back kb_moneyPlain trims
 * what kb_moneyTwoDecimals prints. Unusable input comes back as nullopt, so callers can tell it
 * from a zero amount.
 */
#include "modules/money/Model/KBMoneyAmount.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {
// Times 100 this is 1e15 cents, which fits int64_t with plenty to spare.
constexpr double kMaxYuan = 1e13;
}

bool kb_amountTextAcceptable(const std::string& text) {
    // The half-typed "12." has to match, or nobody could get from "12" to "12.5".
    static const std::regex re("^(0|[1-9][0-9]{0,8})(\\.[0-9]{0,2})?$");
    return text.empty() || std::regex_match(text, re);
}

bool kb_countTextAcceptable(const std::string& text) {
    static const std::regex re("^[1-9][0-9]{0,5}$");
    return text.empty() || std::regex_match(text, re);
}

std::string kb_canonicalAmountText(const std::string& text) {
    if (!text.empty() && text.back() == '.') return text.substr(0, text.size() - 1);
    return text;
}

std::optional<int64_t> kb_centsOfText(const std::string& text) {
    const std::string t = kb_canonicalAmountText(text);
    if (t.empty() || !kb_amountTextAcceptable(t)) return std::nullopt;
    const size_t dot = t.find('.');
    // Without a dot, substr(0, npos) is the whole text. At most nine digits get here, so neither
    // stoll nor the product can overflow.
    int64_t cents = std::stoll(t.substr(0, dot)) * 100;
    if (dot != std::string::npos) {
        // Padding turns the fraction into cents: "0.5" gives "50", where a bare "5" would count as
        // 5 cents.
        std::string frac = t.substr(dot + 1);
        while (frac.size() < 2) frac += '0';
        cents += std::stoll(frac);
    }
    return cents;
}

std::optional<int64_t> kb_centsOfJson(const JsonValue& value) {
    double yuan = 0;
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Whole numbers are exact; checked before any product can overflow.
        const double d = value.get<double>();
        if (std::fabs(d) > kMaxYuan) return std::nullopt;
        return value.get<int64_t>() * 100;
    }
    if (value.is_number_float()) {
        yuan = value.get<double>();
    } else if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        // The pattern runs first because strtod alone would also take "1e5", "inf", hex and
        // trailing junk.
        static const std::regex re("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$");
        if (!std::regex_match(s, re)) return std::nullopt;
        yuan = std::strtod(s.c_str(), nullptr);
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(yuan) || std::fabs(yuan) > kMaxYuan) return std::nullopt;
    // The decimal text of the double, rounded at the cent: 8.8 is stored as
    // 8.7999…, whose nearest cent is 880; a true half rounds away from zero.
    char buf[64];
    // 1.005 is stored just below the half but prints as "1.005000", so the 5 in third place lifts
    // 100 to 101. The sign is put back last, which makes -1.005 give -101.
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(yuan));
    const std::string t = buf;
    const size_t dot = t.find('.');
    int64_t cents = std::stoll(t.substr(0, dot)) * 100 + std::stoll(t.substr(dot + 1, 2));
    if (t[dot + 3] >= '5') ++cents;
    return yuan < 0 ? -cents : cents;
}

std::string kb_moneyTwoDecimals(int64_t cents) {
    char buf[48];
    // The sign is printed separately because -50 / 100 is 0 and would lose it; -50 gives "-0.50".
    const unsigned long long a = static_cast<unsigned long long>(cents < 0 ? -cents : cents);
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "", a / 100, a % 100);
    return buf;
}

std::string kb_moneyPlain(int64_t cents) {
    // The dot is always present, so trimming zeros stops there at the latest: "200.00" becomes
    // "200." and then "200", not "2".
    std::string t = kb_moneyTwoDecimals(cents);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}
