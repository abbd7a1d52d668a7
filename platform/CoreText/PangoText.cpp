#include "CoreText/PangoText.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include "Foundation/UTF8.h"
#include "UIKit/Text/NSTextAttachment.h"

namespace platform::detail {

namespace {

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::optional<double> numberValue(const std::any& v) {
    if (auto p = std::any_cast<double>(&v)) return *p;
    if (auto p = std::any_cast<float>(&v)) return *p;
    if (auto p = std::any_cast<int>(&v)) return *p;
    if (auto p = std::any_cast<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::any_cast<long long>(&v)) return static_cast<double>(*p);
    if (auto p = std::any_cast<unsigned>(&v)) return *p;
    if (auto p = std::any_cast<uint64_t>(&v)) return static_cast<double>(*p);
    return std::nullopt;
}

// Points to Pango units, kept within what Pango's ints hold; not-a-number
// counts as 0.
int pangoUnits(double points) {
    if (!(points == points)) return 0;
    return static_cast<int>(std::lround(std::clamp(points, -1e6, 1e6) * PANGO_SCALE));
}

guint16 channel(double c) {
    if (!(c == c)) c = 0;
    return static_cast<guint16>(std::lround(std::clamp(c, 0.0, 1.0) * 65535));
}

void insert(PangoAttrList* list, PangoAttribute* attr, int start, int end) {
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

void insertColor(PangoAttrList* list, const UIColor& c, bool background, int start, int end) {
    if (background) {
        insert(list, pango_attr_background_new(channel(c.r), channel(c.g), channel(c.b)), start,
               end);
        insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(c.a))), start,
               end);
    } else {
        insert(list, pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b)), start,
               end);
        // Pango reads an alpha of 0 as "unset", so fully clear text keeps 1/65535.
        insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.a))), start,
               end);
    }
}

// Pango wraps a run it cannot break at a word by measuring it again from
// every line's start to the end of its item, so one long word (a pasted
// 64 KiB token, say) costs time in the square of its length. Runs without
// white space longer than kLongRun get an item boundary every kRunPiece
// bytes, by a rise of 0 that changes nothing drawn; breaking by character
// then finds the same places within a piece. Ordinary words are never long
// enough for this to touch their shaping.
constexpr size_t kLongRun = 1024;
constexpr size_t kRunPiece = 256;

bool isSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAscii(char c) {
    return (static_cast<unsigned char>(c) & 0x80) == 0;
}

void splitLongRuns(PangoAttrList* list, const std::string& utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        while (i < utf8.size() && isSpaceByte(utf8[i])) ++i;
        size_t end = i;
        while (end < utf8.size() && !isSpaceByte(utf8[end])) ++end;
        if (end - i > kLongRun) {
            size_t from = i;
            while (from < end) {
                // Only between two ASCII characters, so that no character
                // nor cluster (a letter and its marks, an emoji sequence) is
                // ever shaped in two pieces; a run with no such place stays
                // whole.
                size_t to = std::min(end, from + kRunPiece);
                while (to < end && !(isAscii(utf8[to]) && isAscii(utf8[to - 1]))) ++to;
                insert(list, pango_attr_rise_new(0), static_cast<int>(from), static_cast<int>(to));
                from = to;
            }
        }
        i = end;
    }
}

}  // namespace

int PangoText::byteAt(uint64_t unit) const {
    return byteOfUnit[std::min<uint64_t>(unit, units())];
}

uint64_t PangoText::unitAt(int byte) const {
    auto it = std::upper_bound(byteOfUnit.begin(), byteOfUnit.end(), byte);
    if (it == byteOfUnit.begin()) return 0;
    const int start = *(it - 1);
    // The first unit of the character that starts at `start`.
    auto first = std::lower_bound(byteOfUnit.begin(), byteOfUnit.end(), start);
    return static_cast<uint64_t>(first - byteOfUnit.begin());
}

PangoText makePangoText(std::u16string_view text, bool truncating, uint64_t joinFrom) {
    PangoText out;
    out.utf8.reserve(text.size() * 3);
    out.byteOfUnit.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const int at = static_cast<int>(out.utf8.size());
        const char16_t c = text[i];
        out.byteOfUnit.push_back(at);
        char32_t cp = c;
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            out.byteOfUnit.push_back(at);
            ++i;
        } else if (isHigh(c) || isLow(c) || c == 0) {
            cp = 0xFFFD;
        } else if (truncating) {
            const char32_t joined = i < joinFrom ? 0x2028 : U' ';
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                appendUTF8(out.utf8, joined);
                out.byteOfUnit.push_back(static_cast<int>(out.utf8.size()));
                appendUTF8(out.utf8, 0x200B);
                ++i;
                continue;
            }
            if (c == u'\n' || c == u'\r' || c == 0x2029) cp = joined;
        }
        appendUTF8(out.utf8, cp);
    }
    out.byteOfUnit.push_back(static_cast<int>(out.utf8.size()));
    return out;
}

PangoAttrList* makeAttrList(const NSAttributedString& text, const PangoText& pango,
                            const UIFont& defaultFont, const UIColor& defaultColor,
                            std::vector<AttachmentRun>* attachments) {
    PangoAttrList* list = pango_attr_list_new();
    // Words broken for lack of room get no hyphen, as on the device.
    insert(list, pango_attr_insert_hyphens_new(FALSE), 0, static_cast<int>(pango.utf8.size()));
    splitLongRuns(list, pango.utf8);
    text.enumerateAttributesInRange(
        NSMakeRange(0, text.length()), [&](const NSAttributes& attrs, NSRange range, bool*) {
            const int start = pango.byteAt(range.location);
            const int end = pango.byteAt(range.max());
            if (start >= end) return;
            auto find = [&](const char* key) -> const std::any* {
                auto it = attrs.find(key);
                return it == attrs.end() ? nullptr : &it->second;
            };

            UIFont font = defaultFont;
            if (auto v = find(NSFontAttributeName)) {
                if (auto f = std::any_cast<UIFont>(v)) font = *f;
            }
            PangoFontDescription* desc = newPangoFontDescription(font);
            insert(list, pango_attr_font_desc_new(desc), start, end);
            pango_font_description_free(desc);

            UIColor color = defaultColor;
            if (auto v = find(NSForegroundColorAttributeName)) {
                if (auto c = std::any_cast<UIColor>(v)) color = *c;
            }
            insertColor(list, color, false, start, end);
            if (auto v = find(NSBackgroundColorAttributeName)) {
                if (auto c = std::any_cast<UIColor>(v)) insertColor(list, *c, true, start, end);
            }
            if (auto v = find(NSKernAttributeName)) {
                if (auto k = numberValue(*v); k && *k != 0) {
                    insert(list, pango_attr_letter_spacing_new(pangoUnits(*k)), start, end);
                }
            }
            if (auto v = find(NSUnderlineStyleAttributeName)) {
                if (auto u = numberValue(*v); u && *u != 0) {
                    insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
                }
            }

            if (auto v = find(NSAttachmentAttributeName)) {
                if (auto a = std::any_cast<Ref<NSTextAttachment>>(v); a && *a) {
                    const CGRect b = (*a)->bounds();
                    // Pango boxes are y-down from the baseline.
                    PangoRectangle box{0, pangoUnits(-(b.origin.y + b.size.height)),
                                       pangoUnits(b.size.width), pangoUnits(b.size.height)};
                    for (uint64_t u = range.location; u < range.max(); ++u) {
                        const int s = pango.byteAt(u);
                        const int e = pango.byteAt(u + 1);
                        if (s >= e) continue;  // second half of a surrogate pair
                        insert(list, pango_attr_shape_new(&box, &box), s, e);
                        if (attachments) attachments->push_back({u, *a, b});
                    }
                }
            }
        });
    return list;
}

}  // namespace platform::detail
