/*
 * Parses JavaScript string literals and, on top of them, scripts made of local storage calls. The
 * helpers share a text and a position that moves forward as input is taken. A failure comes back
 * as an empty optional and is passed straight up, so a script is accepted whole or not at all,
 * before any statement takes effect.
 */
#include "WebKit/FakeScript.h"

#include <cctype>
#include <cstdint>

namespace platform::webkit {

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;  // lone surrogate
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // Two bytes carry eleven bits: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // Four bytes carry the rest: 0x1F600 becomes F0 9F 98 80.
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Takes exactly `count` digits and moves `pos` only on success. "41" gives 4 * 16 + 1 = 65.
// Callers ask for six at most, so the value fits in 32 bits.
std::optional<uint32_t> hexDigits(std::string_view s, size_t& pos, size_t count) {
    if (pos + count > s.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : (std::tolower(c) - 'a' + 10));
    }
    pos += count;
    return v;
}

// After "\u": XXXX or {X…}.
std::optional<uint32_t> unicodeEscape(std::string_view s, size_t& pos) {
    if (pos < s.size() && s[pos] == '{') {
        const size_t close = s.find('}', pos);
        // The braces must hold one to six characters; {1F600} has five.
        if (close == std::string_view::npos || close == pos + 1 || close - pos - 1 > 6)
            return std::nullopt;
        size_t p = pos + 1;
        auto v = hexDigits(s, p, close - pos - 1);
        // Six digits can reach 0xFFFFFF, so the Unicode limit needs its own test.
        if (!v || *v > 0x10FFFF) return std::nullopt;
        pos = close + 1;
        return v;
    }
    return hexDigits(s, pos, 4);
}

void skipSpace(std::string_view s, size_t& pos) {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
}

// Skips white space first, then takes `word` if it comes next. On a mismatch the spaces stay
// skipped but nothing else is taken, so callers can try one word after another. It matches a
// prefix: "setItems" passes as "setItem" and is then refused at the missing "(".
bool consume(std::string_view s, size_t& pos, std::string_view word) {
    skipSpace(s, pos);
    if (s.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}

}  // namespace

std::optional<std::string> parseJsStringLiteral(std::string_view s, size_t& pos) {
    if (pos >= s.size() || (s[pos] != '\'' && s[pos] != '"')) return std::nullopt;
    const char quote = s[pos];
    // Works on a copy of the position; `pos` changes only once the closing quote is found, so a
    // malformed literal leaves it where it was.
    size_t p = pos + 1;
    std::string out;
    // The first half of a surrogate pair waits here for an escape with the second half. If
    // anything else follows, flushHigh writes U+FFFD in its place.
    std::optional<uint32_t> highSurrogate;
    auto flushHigh = [&] {
        if (highSurrogate) appendUtf8(out, 0xFFFD);
        highSurrogate.reset();
    };
    while (p < s.size()) {
        const char c = s[p];
        if (c == quote) {
            flushHigh();
            pos = p + 1;
            return out;
        }
        if (c == '\n' || c == '\r') return std::nullopt;  // unterminated line
        if (c != '\\') {
            // A plain character also breaks a waiting pair, so the replacement must be written
            // before it to keep the order.
            flushHigh();
            out += c;
            ++p;
            continue;
        }
        if (++p >= s.size()) return std::nullopt;
        const char e = s[p++];
        std::optional<uint32_t> cp;
        switch (e) {
            case 'n':
                cp = '\n';
                break;
            case 'r':
                cp = '\r';
                break;
            case 't':
                cp = '\t';
                break;
            case 'b':
                cp = '\b';
                break;
            case 'f':
                cp = '\f';
                break;
            case 'v':
                cp = '\v';
                break;
            case '0':
                if (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
                    return std::nullopt;  // legacy octal
                cp = 0;
                break;
            case 'x':
                // The digits name a code point, not a raw byte: \xE9 is written as the two UTF-8
                // bytes of U+00E9.
                cp = hexDigits(s, p, 2);
                if (!cp) return std::nullopt;
                break;
            case 'u':
                cp = unicodeEscape(s, p);
                if (!cp) return std::nullopt;
                break;
            case '\n':  // a line continuation adds nothing
                flushHigh();
                continue;
            default:
                cp = static_cast<unsigned char>(e);  // \\ \' \" and identity escapes
                if (static_cast<unsigned char>(e) >= 0x80) {
                    // A multi-byte character after '\': keep its bytes as they are.
                    flushHigh();
                    out += e;
                    continue;
                }
        }
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            // Of two first halves in a row, the earlier becomes U+FFFD and the later starts
            // waiting.
            flushHigh();
            highSurrogate = cp;
            continue;
        }
        if (*cp >= 0xDC00 && *cp <= 0xDFFF && highSurrogate) {
            // Each half brings ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendUtf8(out, 0x10000 + ((*highSurrogate - 0xD800) << 10) + (*cp - 0xDC00));
            highSurrogate.reset();
            continue;
        }
        flushHigh();
        // A second half with no first half also arrives here, and appendUtf8 replaces it.
        appendUtf8(out, *cp);
    }
    return std::nullopt;
}

std::optional<std::vector<StorageStatement>> parseStorageScript(std::string_view s) {
    std::vector<StorageStatement> statements;
    size_t pos = 0;
    for (;;) {
        skipSpace(s, pos);
        if (pos >= s.size()) break;
        if (!consume(s, pos, "localStorage.")) return std::nullopt;
        StorageStatement st;
        // Stays 0 for clear, so the argument loop is skipped and ")" must follow "(".
        int args = 0;
        if (consume(s, pos, "setItem")) {
            st.kind = StorageStatement::Kind::SetItem;
            args = 2;
        } else if (consume(s, pos, "getItem")) {
            st.kind = StorageStatement::Kind::GetItem;
            args = 1;
        } else if (consume(s, pos, "removeItem")) {
            st.kind = StorageStatement::Kind::RemoveItem;
            args = 1;
        } else if (consume(s, pos, "clear")) {
            st.kind = StorageStatement::Kind::Clear;
        } else {
            return std::nullopt;
        }
        if (!consume(s, pos, "(")) return std::nullopt;
        for (int i = 0; i < args; ++i) {
            if (i > 0 && !consume(s, pos, ",")) return std::nullopt;
            skipSpace(s, pos);
            auto text = parseJsStringLiteral(s, pos);
            if (!text) return std::nullopt;
            (i == 0 ? st.key : st.value) = std::move(*text);
        }
        if (!consume(s, pos, ")")) return std::nullopt;
        skipSpace(s, pos);
        if (pos < s.size() && s[pos] == ';') {
            // After a ';' the loop starts again, and a script may end there.
            ++pos;
        } else {
            skipSpace(s, pos);
            if (pos < s.size()) return std::nullopt;  // two statements need a ';'
        }
        statements.push_back(std::move(st));
    }
    // A blank script counts as unrecognised, not as an empty success.
    if (statements.empty()) return std::nullopt;
    return statements;
}

}  // namespace platform::webkit
