#pragma once
// Text as Pango sees it: UTF-8 built from the UTF-16 input, with a map
// between UTF-16 indexes and UTF-8 byte offsets, and the attribute list made
// from the input's attributes.
#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CoreText/TextLayout.h"

typedef struct _PangoAttrList PangoAttrList;

namespace platform::detail {

struct PangoText {
    std::string utf8;
    // UTF-16 index → byte offset of the character it belongs to; one more
    // entry than there are UTF-16 units (the end).
    std::vector<int> byteOfUnit;

    uint64_t units() const { return byteOfUnit.size() - 1; }
    // Clamped to the text.
    int byteAt(uint64_t unit) const;
    // The UTF-16 index of the character starting at or containing `byte`.
    uint64_t unitAt(int byte) const;
};

// For truncation, paragraph breaks before `joinFrom` become line separators
// (U+2028), so that the whole text is one Pango paragraph and a line limit
// counts every line, and breaks from `joinFrom` on become spaces, so that the
// last visible line runs on into the text it stands for. (The "\n" of
// "\r\n" becomes a zero-width space.) Without truncation breaks stay.
// NUL becomes U+FFFD.
PangoText makePangoText(std::u16string_view text, bool truncating = false, uint64_t joinFrom = 0);

struct AttachmentRun {
    uint64_t index;
    std::any attachment;  // Ref<NSTextAttachment>
    CGRect bounds;
};

// Fonts, colours, kern, underline and attachments (shape boxes) of every
// run; no hyphens are added where a word is broken.
PangoAttrList* makeAttrList(const NSAttributedString& text, const PangoText& pango,
                            const UIFont& defaultFont, const UIColor& defaultColor,
                            std::vector<AttachmentRun>* attachments);

}  // namespace platform::detail
