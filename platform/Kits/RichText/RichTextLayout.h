#pragma once
// Rich text laid out once in a container, through the text engine (Pango):
// its lines, inline objects and highlights, for sizing cells (rows × the
// fixed line height, the bounding width) and for a label to draw and hit
// test. Coordinates are in the container's space, y down: the text starts at
// the container's insets.
#include <memory>
#include <optional>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "Kits/RichText/RichTextAttachment.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/Text/UIFont.h"

class CGContext;
class TextLayout;

struct RichTextContainer {
    // Either side at or above kTextUnlimited (CGFLOAT_MAX) is unlimited.
    CGSize size{CGFLOAT_MAX, CGFLOAT_MAX};
    UIEdgeInsets insets{};
    // 0: no limit.
    int64_t maximumNumberOfRows = 0;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::ByWordWrapping;
    CGFloat lineFragmentPadding = 0;
    Ref<RichTextLinePositionModifier> linePositionModifier;
    // For characters without a font or colour of their own.
    std::optional<UIFont> defaultFont;
    UIColor defaultColor{0, 0, 0, 1};
};

struct RichTextLine {
    NSRange range;
    CGRect rect;  // the line's box: its width, the full (fixed) line height
    CGFloat baseline;
    size_t row;
};

class RichTextLayout : public NSObject {
    PF_CLASS(RichTextLayout, NSObject)
  public:
    static Ref<RichTextLayout> layoutWithContainerSize(CGSize size, const NSAttributedString& text);
    static Ref<RichTextLayout> layoutWithContainer(const RichTextContainer& container,
                                                   const NSAttributedString& text);
    RichTextLayout();
    ~RichTextLayout() override;

    const NSAttributedString& text() const { return text_; }
    const RichTextContainer& container() const { return container_; }

    size_t rowCount() const { return lines_.size(); }
    const std::vector<RichTextLine>& lines() const { return lines_; }
    // The box of the laid-out lines; with a fixed line height it is
    // rowCount × that height high.
    CGRect textBoundingRect() const { return boundingRect_; }
    // The bounding box's far corner plus the insets, rounded up to the
    // screen's pixels: the size a view needs to show the text whole.
    CGSize textBoundingSize() const { return boundingSize_; }

    // The inline objects shown, with their frames and character indexes.
    const std::vector<Ref<RichTextAttachment>>& attachments() const { return attachments_; }
    const std::vector<CGRect>& attachmentRects() const { return attachmentRects_; }
    const std::vector<NSRange>& attachmentRanges() const { return attachmentRanges_; }

    // The boxes of the glyphs of `range`, one per line piece.
    std::vector<CGRect> rectsForRange(NSRange range) const;
    // The character nearest to `point`; NSNotFound for empty text.
    uint64_t characterIndexAtPoint(CGPoint point) const;
    // The highlight whose glyph boxes hold `point`, with its range; null
    // when the point is on none.
    Ref<RichTextHighlight> highlightAtPoint(CGPoint point, NSRange* range = nullptr) const;

    // Draws the text with the container's origin at `origin`: with a
    // pressed highlight over `pressedRange` its background goes under the
    // glyphs and its colour on them; images of attachments are drawn in
    // their frames (views and layers are placed by the view showing the
    // text).
    void draw(const Ref<CGContext>& context, CGPoint origin,
              const Ref<RichTextHighlight>& pressed = nullptr, NSRange pressedRange = {}) const;

    // The engine's layout underneath.
    const TextLayout& textLayout() const { return *layout_; }

  private:
    struct HighlightRun {
        Ref<RichTextHighlight> highlight;
        NSRange range;
    };
    void build();
    std::unique_ptr<TextLayout> makeTextLayout(const NSAttributedString& text) const;

    NSAttributedString text_;
    RichTextContainer container_;
    std::unique_ptr<TextLayout> layout_;
    std::vector<RichTextLine> lines_;
    CGRect boundingRect_{};
    CGSize boundingSize_{};
    std::vector<Ref<RichTextAttachment>> attachments_;
    std::vector<CGRect> attachmentRects_;
    std::vector<NSRange> attachmentRanges_;
    std::vector<HighlightRun> highlights_;
};
