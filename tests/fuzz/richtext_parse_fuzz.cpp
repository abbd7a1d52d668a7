// Chat text from anyone: arbitrary bytes read as UTF-8, parsed as the chat
// parses messages (emoji codes into inline images, links, mentions) with a
// selection carried along, then laid out as a message bubble. Nothing may
// crash, the selection stays inside the text, the plain text gives back
// every code, and the rows are exactly the fixed line height.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Kits/RichText/RichTextLayout.h"
#include "tests/platform/Kits/RichText/ChatLikeParser.h"

namespace {

// Past this Pango's layout time dominates without finding more.
constexpr size_t kMaxInput = 4096;

UIImageRef solidImage(uint32_t argb) {
    std::vector<uint32_t> pixels(4 * 4, argb);
    return UIImage::imageWithCGImage(
        CGImage::create(4, 4, std::move(pixels), platform::detail::PixelLayout::ARGB32), 2);
}

richtexttest::ChatLikeParser& parser() {
    static richtexttest::ChatLikeParser* p = [] {
        auto* made = new richtexttest::ChatLikeParser();
        // Codes that share a prefix and hold the characters a pattern would
        // have to escape.
        made->emoji = {{"[微笑]", solidImage(0xFFFFCC00)},
                       {"[微笑][", solidImage(0xFF00FF00)},
                       {"[a.b|c]", solidImage(0xFF5AAAFF)},
                       {"/::)", solidImage(0xFFFF0000)}};
        return made;
    }();
    return *p;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    // The first two bytes choose the selection, the rest is the message.
    const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
    NSMutableAttributedString text(content);
    const std::string before = text.string();
    const uint64_t length = text.length();
    NSRange selection = NSMakeRange(length ? data[0] % (length + 1) : 0, 0);
    selection.length = data[1] % (length - selection.location + 1);

    auto& p = parser();
    p.alignment = static_cast<RichTextVerticalAlignment>(data[0] % 4);
    p.parseText(text, &selection);
    check(selection.location + selection.length <= text.length());
    check(plainTextForRange(text, NSMakeRange(0, text.length())) == before);

    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16),
                      NSMakeRange(0, text.length()));
    RichTextContainer box;
    box.size = CGSizeMake(226.5, CGFLOAT_MAX);
    box.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    auto layout = RichTextLayout::layoutWithContainer(box, text);
    if (layout->rowCount() > 0)
        check(layout->textBoundingRect().size.height == layout->rowCount() * 26.0);
    check(layout->attachments().size() == layout->attachmentRects().size());
    for (const RichTextLine& line : layout->lines()) {
        NSRange range;
        layout->highlightAtPoint(CGPointMake(line.rect.origin.x + 1, line.rect.origin.y + 13),
                                 &range);
        layout->rectsForRange(line.range);
    }
    return 0;
}
