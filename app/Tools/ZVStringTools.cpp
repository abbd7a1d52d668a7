/*
 * Checks, shortens and converts UTF-8 text with free functions that keep no state between calls,
 * so they can be called in any order. Pattern rules go through NSRegularExpression and have to
 * match the whole text. Where a length matters it is counted in UTF-16 units while the cuts are
 * made on bytes, so each cut has to land on a character boundary. Input that is absent or of the
 * wrong JSON type gives a fallback value instead of an error.
 */
#include "app/Tools/ZVStringTools.h"

#include <algorithm>

#include "Foundation/CFStringTransform.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSStringUtil.h"
#include "Vessa/Extension/Guards/StringGuards.h"
#include "Vessa/Extension/VSAString.h"

bool isPhoneNumber(std::string_view s) {
    return NSRegularExpression::fullMatch("(^[0-9]{11}$)", s);
}

bool deptPassInputShouldAlpha(std::string_view s) {
    return !NSRegularExpression::fullMatch("[a-zA-Z]*", s);
}

std::string relaodUserName(std::string_view s) {
    // The first two UTF-16 units; a character whose surrogate pair the cut
    // would split is kept whole, so the initials never end in half of one.
    // A name shorter than the cut comes back whole.
    size_t units = 0, i = 0;
    while (i < s.size() && units < 2) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Four UTF-8 bytes are a surrogate pair in UTF-16, hence two units: "a😀b" goes from 1 to 3
        // units and stops, giving "a😀".
        units += len == 4 ? 2 : 1;
        i = std::min(s.size(), i + len);
    }
    return std::string(s.substr(0, i));
}

namespace {
std::optional<std::string> decoded(std::string_view s) {
    return vsa_urlDecoded(s);
}
}  // namespace

std::optional<JsonValue> getURLParameters(std::string_view s) {
    const size_t q = s.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    const std::string_view query = s.substr(q + 1);
    if (query.find('&') != std::string_view::npos) {
        JsonValue params = JsonValue::object();
        for (const std::string& piece : componentsSeparatedByString(query, "&")) {
            const auto parts = componentsSeparatedByString(piece, "=");
            auto name = decoded(parts.front());
            auto value = decoded(parts.back());
            // A piece that fails to decode is dropped alone; the others are still returned.
            if (!name || !value) continue;
            if (!params.contains(*name)) {
                params[*name] = *value;
            } else if (params[*name].is_array()) {
                params[*name].push_back(*value);
            } else {
                // The second value turns the entry into a list and later ones are appended:
                // "k=1&k=2&k=3" goes from "1" to ["1","2"] to ["1","2","3"].
                params[*name] = JsonValue::array({params[*name], *value});
            }
        }
        return params;
    }
    const auto parts = componentsSeparatedByString(query, "=");
    if (parts.size() < 2) return std::nullopt;
    auto name = decoded(parts.front());
    auto value = decoded(parts.back());
    if (!name || !value) return std::nullopt;
    return JsonValue{{*name, *value}};
}

bool judgePassWordLegal(std::string_view password) {
    const uint64_t length = utf16Length(password);
    if (length < 8 || length > 16) return false;
    // Each lookahead rejects a text of one kind only: digits, letters, then others. "abcdefgh"
    // fails the second, "abcd1234" passes. The negated class also excludes parentheses, so they
    // are added back beside it as "others".
    static const char* const kRule =
        "^(?![0-9]+$)(?![a-zA-Z]+$)(?!([^(0-9a-zA-Z)]|[\\(\\)])+$)"
        "([^(0-9a-zA-Z)]|[\\(\\)]|[a-zA-Z]|[0-9]){8,16}$";
    return NSRegularExpression::fullMatch(kRule, password);
}

bool handleStringIsNull(const std::optional<std::string>& object) {
    return object && !object->empty();
}

bool handleStringIsNull(const JsonValue& object) {
    // The type is tested first because get_ref throws on a value that is not a string.
    return object.is_string() && !object.get_ref<const std::string&>().empty();
}

std::string ensureNotNullWithString(const std::optional<std::string>& object) {
    return object ? *object : std::string();
}

std::string ensureNotNullWithString(const JsonValue& object) {
    return object.is_string() ? object.get<std::string>() : std::string();
}

std::string stringFristCharWithString(const std::optional<std::string>& text) {
    if (!text) return "#";
    std::string latin = *text;
    CFStringTransform(latin, kCFStringTransformMandarinLatin, false);
    if (latin.empty()) return "#";
    const std::string first = vsa::guarded::substringToIndex(latin, 1);
    if (first.empty()) return "#";
    // Cut again, since upper-casing can lengthen a letter, as "ß" becomes "SS".
    return vsa::guarded::substringToIndex(uppercaseString(first), 1);
}

std::string stringToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside A-Z, so they pass unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string base64EncodeString(std::string_view text) {
    return vsa_base64Encoded(text).value_or("");
}

std::string deleteStringWith(std::string_view text) {
    if (utf16Length(text) > 1 && hasSuffix(text, ",")) {
        // A comma is one byte in UTF-8, and only one is removed: "a,b,," becomes "a,b,".
        return std::string(text.substr(0, text.size() - 1));
    }
    return std::string(text);
}
