/*
 * Converts hex strings and numbers to colours and back. The whole-string parsers count UTF-16
 * units, strip a prefix, require exactly six units and then read them through scanHex, either as
 * one number or as three pairs. A character that is not a hex digit ends a read instead of
 * rejecting the string. On a wrong length initWithHexString logs and gives black with the
 * requested alpha, while colorWithHexString and colorWithHTMLPattern return opaque black without
 * logging.
 */
#include "ui/Category/UIColorHex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSStringUtil.h"

namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The scanner's hex read: leading white space skipped, an optional "0x" or
// "0X", then digits up to the first other character. Nothing when no digit
// was read. Values past 32 bits saturate, as the scanner's do.
std::optional<uint32_t> scanHex(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    // The prefix is skipped only if a hex digit follows it; a bare "0x" therefore reads its "0"
    // and gives 0 rather than nothing.
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
        i + 2 < s.size() && hexDigit(s[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) break;
        any = true;
        // Clamping at each digit keeps the product within 64 bits however long the input is, and a
        // saturated value stays saturated.
        value = std::min<uint64_t>(value * 16 + uint64_t(d), UINT32_MAX);
    }
    if (!any) return std::nullopt;
    return uint32_t(value);
}

std::u16string lowered(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}
std::u16string uppered(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return s;
}
bool startsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Three two-digit pairs, each divided in single precision; a pair that
// does not read counts as 0.
UIColor fromPairs(std::u16string_view six, double alpha) {
    float channel[3];
    for (int i = 0; i < 3; ++i) {
        // Each pair is scanned alone, so a bad character affects just its own channel: "12zz34"
        // gives 0x12, 0 and 0x34. The callers ensure six units, which keeps substr in range.
        const auto v = scanHex(six.substr(size_t(i) * 2, 2));
        channel[i] = float(v.value_or(0)) / 255.0f;
    }
    return UIColor(double(channel[0]), double(channel[1]), double(channel[2]), alpha);
}

const UIColor kOpaqueBlack = UIColor::blackColor();

}  // namespace

UIColor initWithHexString(std::string_view hex, double alpha) {
    double red = 0, green = 0, blue = 0;
    std::u16string s = toUTF16(hex);
    if (s.size() < 6) {
        NSLog("%s", kUIColorHexFormatLine);
    } else {
        // Lower-casing first lets one prefix test cover both "0x" and "0X".
        s = lowered(std::move(s));
        if (startsWith(s, u"0x"))
            s.erase(0, 2);
        else if (startsWith(s, u"#"))
            s.erase(0, 1);
        // The earlier length test counted the prefix: "#12345" passes it with six units and fails
        // here with five.
        if (s.size() == 6) {
            // Read as one number, unlike fromPairs: "12zz34" stops at 0x12, which lands in blue
            // and leaves red and green 0.
            if (auto v = scanHex(s)) {
                red = double((*v >> 16) & 0xFF) / 255.0;
                green = double((*v >> 8) & 0xFF) / 255.0;
                blue = double(*v & 0xFF) / 255.0;
            }
        } else {
            NSLog("%s", kUIColorHexFormatLine);
        }
    }
    // Written as a negated range test so that NaN, which fails both comparisons, also becomes 1.
    if (!(alpha >= 0.0 && alpha <= 1.0)) {
        NSLog("%s", kUIColorHexAlphaLine);
        alpha = 1.0;
    }
    return UIColor(red, green, blue, alpha);
}

UIColor initWithHexString(std::string_view hex) {
    return initWithHexString(hex, 1.0);
}
UIColor ColorWithHexString(std::string_view hex, double alpha) {
    return initWithHexString(hex, alpha);
}
UIColor ColorWithHexString(std::string_view hex) {
    return ColorWithHexString(hex, 1.0);
}

UIColor colorWithHexString(std::string_view hex, float alpha) {
    // Trimmed before the length is tested, so surrounding white space does not count towards the
    // six units.
    const std::string trimmed =
        stringByTrimmingCharactersInSet(hex, NSCharacterSet::whitespaceAndNewlineCharacterSet());
    std::u16string s = uppered(toUTF16(trimmed));
    if (s.size() < 6) return kOpaqueBlack;
    // Two separate tests, so "0x#F7E3B7" loses both prefixes and still parses; the other parsers
    // strip just one.
    if (startsWith(s, u"0X")) s.erase(0, 2);
    if (startsWith(s, u"#")) s.erase(0, 1);
    if (s.size() != 6) return kOpaqueBlack;
    return fromPairs(s, double(alpha));
}
UIColor colorWithHexString(std::string_view hex) {
    return colorWithHexString(hex, 1.0f);
}

UIColor colorWithHTMLPattern(std::string_view hex, double alpha) {
    std::u16string s = toUTF16(hex);
    if (s.size() < 6) return kOpaqueBlack;
    s = lowered(std::move(s));
    if (startsWith(s, u"0x"))
        s.erase(0, 2);
    else if (startsWith(s, u"#"))
        s.erase(0, 1);
    if (s.size() != 6) return kOpaqueBlack;
    // NaN falls through both comparisons to 0.
    const double clamped = std::fmax(0.0, std::fmin(1.0, alpha));
    // fmin and fmax pass over a NaN argument, which would leave clamped at 1, so the isnan test is
    // what gives 0. An alpha of 1.5 becomes 1.
    return fromPairs(s, std::isnan(alpha) ? 0.0 : clamped);
}
UIColor colorWithHTMLPattern(std::string_view hex) {
    return colorWithHTMLPattern(hex, 1.0);
}

UIColor colorWithHex(uint32_t hex, double alpha) {
    // Bits above the low 24 are ignored: 0xFFF7E3B7 gives the same colour as 0xF7E3B7, and alpha
    // comes from the argument alone.
    return UIColor(double((hex >> 16) & 0xFF) / 255.0, double((hex >> 8) & 0xFF) / 255.0,
                   double(hex & 0xFF) / 255.0, alpha);
}
UIColor colorWithHex(uint32_t hex) {
    return colorWithHex(hex, 1.0);
}

UIColor colorWithWholeRed(double red, double green, double blue, double alpha) {
    // Colours are on a 0 to 255 scale but alpha is already 0 to 1; nothing is clamped here.
    return UIColor(red / 255.0, green / 255.0, blue / 255.0, alpha / 1.0);
}
UIColor colorWithWholeRed(double red, double green, double blue) {
    return colorWithWholeRed(red, green, blue, 1.0);
}

std::string HEXString(const UIColor& color) {
    // Both models of the stand-in colour are RGB once a grey is spread over
    // the three channels; there is no other colour space to give "#FFFFFF".
    CGFloat r = 0, g = 0, b = 0, a = 0;
    color.getRed(&r, &g, &b, &a);
    char buf[16];
    // Channels are cut down, not rounded: 0.5 is 127.5 and prints as 7F. Two digits each holds for
    // channels from 0 to 1. Alpha is left out.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(int(r * 255)), unsigned(int(g * 255)),
                  unsigned(int(b * 255)));
    return buf;
}

double colorComponentFrom(std::string_view string, uint64_t start, uint64_t length) {
    const std::u16string s = toUTF16(string);
    std::u16string piece = start < s.size() ? s.substr(size_t(start), size_t(length)) : u"";
    // A one-digit component is doubled as in short hex notation: "7" becomes "77", or 119 / 255. A
    // start past the end leaves an empty piece, which reads as 0.
    if (length != 2) piece += piece;
    return double(scanHex(piece).value_or(0)) / 255.0;
}
