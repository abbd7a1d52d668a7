#pragma once
// One layout of attributed text over Pango: the same object measures and
// draws, so what is measured is what is drawn.
//
// Input: attributed text (UIFont fonts, UIColor text and background colours,
// paragraph style, kern, underline, attachments) and a constraint. The first character's paragraph
// style gives alignment, line spacing, minimum and maximum line height and the line break mode for
// the whole text; the options below override them.
//
// Lines:
//  - Without NSStringDrawingUsesLineFragmentOrigin the text is one line: no
//    wrapping, only the first paragraph.
//  - Word wrapping breaks between words and between CJK characters; a word
//    longer than the line is broken between characters. Char wrapping breaks
//    between any two characters. Neither ever splits a character cluster
//    (an emoji sequence with joiners or skin tones stays whole).
//  - numberOfLines (0: no limit) caps the visible lines. A truncating break
//    mode (head, middle, tail) or NSStringDrawingTruncatesLastVisibleLine
//    puts "…" into the last visible line when text is left over (that line
//    runs on over later paragraph breaks, as spaces); with one line and a
//    truncating or clipping mode the text is not wrapped at all.
//  - With NSStringDrawingTruncatesLastVisibleLine (or fitLinesToHeight) a
//    limited height also caps the visible lines (those that fit whole, at
//    least one).
//  - Clipping shows the visible lines and cuts what passes the width.
//  - A line is as high as its fonts (plus their leading with
//    NSStringDrawingUsesFontLeading), clamped to the paragraph's minimum and
//    maximum line height or set by a fixed line height; its descent stays
//    at its bottom, so extra height goes above the text. The paragraph's
//    lineSpacing goes between lines, never after the last. Paragraph
//    spacing, indents and line height multiples are not applied.
//  - NSStringDrawingUsesDeviceMetrics changes nothing: boxes are always
//    the fonts' typographic boxes.
//
// Coordinates are in points, y down, relative to the layout's origin; the
// line fragment padding sits left and right of the text. Indexes and ranges
// count UTF-16 code units of the input.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/Graphics/UIColor.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "UIKit/Text/UIFont.h"

typedef struct _cairo cairo_t;
class NSTextAttachment;
class TextLayout;

namespace platform::testing {
// The families Pango chose for the visible text, in order of first use.
std::vector<std::string> fontFamiliesUsed(const TextLayout& layout);
}  // namespace platform::testing

using NSStringDrawingOptions = unsigned;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesLineFragmentOrigin = 1u << 0;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesFontLeading = 1u << 1;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesDeviceMetrics = 1u << 3;
inline constexpr NSStringDrawingOptions NSStringDrawingTruncatesLastVisibleLine = 1u << 5;

// Widths and heights at or above this are unlimited (CGFLOAT_MAX in either
// its float or its double spelling, and anything Pango could not hold).
inline constexpr CGFloat kTextUnlimited = 1e6;

struct TextLayoutOptions {
    CGSize size{CGFLOAT_MAX, CGFLOAT_MAX};
    int64_t numberOfLines = 0;
    NSStringDrawingOptions options = NSStringDrawingUsesLineFragmentOrigin;
    CGFloat lineFragmentPadding = 0;
    // Override the paragraph style when set.
    std::optional<NSLineBreakMode> lineBreakMode;
    std::optional<NSTextAlignment> alignment;
    std::optional<CGFloat> fixedLineHeight;
    // Show only the lines that fit the height whole (at least one), as
    // NSStringDrawingTruncatesLastVisibleLine does, without truncating.
    bool fitLinesToHeight = false;
    // For text without a font or colour attribute.
    std::optional<UIFont> defaultFont;  // empty: the 12-point system font
    // Read from its components only (grey colours hold their level in each).
    UIColor defaultColor{0, 0, 0, 1};
};

class TextLayout {
  public:
    struct Line {
        NSRange range;     // the characters the line shows (or stands for, when truncated)
        CGRect rect;       // its box: logical width, full line height
        CGFloat baseline;  // y of its baseline
        bool truncated;    // an ellipsis replaced part of it
    };
    struct AttachmentFrame {
        uint64_t index;  // of its U+FFFC
        Ref<NSTextAttachment> attachment;
        CGRect frame;
    };

    TextLayout(const NSAttributedString& text, const TextLayoutOptions& options = {});
    TextLayout(std::string_view text, const NSAttributes& attributes,
               const TextLayoutOptions& options = {});
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The box of the visible lines, padding included; x is where the widest
    // line starts (0 for left-aligned text).
    CGRect usedRect() const;
    CGSize usedSize() const { return usedRect().size; }
    size_t lineCount() const { return lines_.size(); }
    const std::vector<Line>& lines() const { return lines_; }
    bool isTruncated() const;

    std::vector<AttachmentFrame> attachmentFrames() const;
    // The character under `point` (the nearest one on the nearest visible
    // line); NSNotFound for empty text.
    uint64_t characterIndexAtPoint(CGPoint point) const;
    // The caret position nearest `point`: the boundary before or after the
    // character under it, whichever edge is closer, so a point past the end
    // of a line gives the line's end; NSNotFound for empty text.
    uint64_t insertionIndexAtPoint(CGPoint point) const;
    // The boxes covering `range` on the visible lines, one per line piece.
    std::vector<CGRect> rectsForRange(NSRange range) const;

    // Draws the visible lines with the layout's origin at `origin` in the
    // context's user space. A null context draws nothing.
    void draw(cairo_t* cr, CGPoint origin) const;

  private:
    friend std::vector<std::string> platform::testing::fontFamiliesUsed(const TextLayout&);
    struct Impl;
    void build(const NSAttributedString& text, const TextLayoutOptions& options);
    std::unique_ptr<Impl> impl_;
    std::vector<Line> lines_;
};
