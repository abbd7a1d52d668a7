#include "UIKit/UITextEditing.h"

#include <pango/pango.h>

#include <algorithm>
#include <vector>

namespace platform::detail {

NSRange clampRange(NSRange range, uint64_t length) {
    const uint64_t location = std::min(range.location, length);
    return NSMakeRange(location, std::min(range.length, length - location));
}

std::string replacingUTF16Range(std::string_view text, NSRange range,
                                std::string_view replacement) {
    range = clampRange(range, utf16Length(text));
    const uint64_t from = utf8OffsetFromUTF16(text, range.location);
    const uint64_t to = utf8OffsetFromUTF16(text, range.max());
    std::string out;
    out.reserve(text.size() - (to - from) + replacement.size());
    out.append(text.substr(0, from));
    out.append(replacement);
    out.append(text.substr(to));
    return out;
}

NSRange rangeDeletedBackwardFrom(std::string_view text, uint64_t index) {
    index = std::min(index, utf16Length(text));
    if (index == 0) return NSMakeRange(0, 0);
    // Pango's cursor positions are the user-perceived character boundaries
    // (extended grapheme clusters). Only the text before the caret matters,
    // but the cluster may start well before it, so the whole prefix is read.
    const uint64_t end = utf8OffsetFromUTF16(text, index);
    const std::string_view prefix = text.substr(0, end);
    if (!g_utf8_validate(prefix.data(), static_cast<gssize>(prefix.size()), nullptr)) {
        // Pango reads only valid UTF-8; a broken sequence reads as one
        // replacement character, which goes as one unit.
        const bool pair = index >= 2 && (utf16CharacterAt(text, index - 1) & 0xFC00) == 0xDC00 &&
                          (utf16CharacterAt(text, index - 2) & 0xFC00) == 0xD800;
        return NSMakeRange(index - (pair ? 2 : 1), pair ? 2 : 1);
    }
    const glong chars = g_utf8_strlen(prefix.data(), static_cast<gssize>(prefix.size()));
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
    pango_get_log_attrs(prefix.data(), static_cast<int>(prefix.size()), -1, nullptr, attrs.data(),
                        static_cast<int>(attrs.size()));
    // The last cursor position before the end, as a character count.
    glong start = chars - 1;
    while (start > 0 && !attrs[static_cast<size_t>(start)].is_cursor_position) --start;
    const char* p = g_utf8_offset_to_pointer(prefix.data(), start);
    const uint64_t startUTF16 = utf16OffsetFromUTF8(text, static_cast<uint64_t>(p - prefix.data()));
    return NSMakeRange(startUTF16, index - startUTF16);
}

}  // namespace platform::detail
