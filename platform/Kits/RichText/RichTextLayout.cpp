/*
 * Lays a text out once in a container and answers questions about the result.
 * layoutWithContainer() stores the inputs, then build() derives the lines, the bounding size, the
 * attachments and the highlight runs that the other methods read. The engine works in the space
 * inside the insets, so results are moved by the left and top insets on the way out and points are
 * moved back on the way in. draw() adds the caller's origin on top and makes a second engine
 * layout only when pressed text changes colour.
 */
#include "Kits/RichText/RichTextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "CoreText/TextLayout.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/UIScreen.h"

namespace {

constexpr CGFloat kHighlightCornerRadius = 3;

// The small term stops rounding noise from adding a pixel. At scale 2, 20.3 becomes 40.6, then 41,
// then 20.5, while 20.0000001 stays 20.
CGFloat ceilToPixel(CGFloat value) {
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    return std::ceil(value * scale - 1e-6) / scale;
}

bool limited(CGFloat v) {
    return v < kTextUnlimited;
}

}  // namespace

Ref<RichTextLayout> RichTextLayout::layoutWithContainerSize(CGSize size,
                                                            const NSAttributedString& text) {
    RichTextContainer container;
    container.size = size;
    return layoutWithContainer(container, text);
}

Ref<RichTextLayout> RichTextLayout::layoutWithContainer(const RichTextContainer& container,
                                                        const NSAttributedString& text) {
    auto layout = alloc<RichTextLayout>();
    layout->text_ = text;
    layout->container_ = container;
    // Reads text_ and container_, so both must be set first.
    layout->build();
    return layout;
}

RichTextLayout::RichTextLayout() = default;
// Defined here because the unique_ptr member needs the complete TextLayout to destroy it, and the
// header only declares that class.
RichTextLayout::~RichTextLayout() = default;

std::unique_ptr<TextLayout> RichTextLayout::makeTextLayout(const NSAttributedString& text) const {
    const RichTextContainer& c = container_;
    TextLayoutOptions options;
    // A width of 300 with insets of 10 on both sides leaves 280; insets wider than the container
    // leave 0, not a negative width. An unlimited side passes through as CGFLOAT_MAX.
    const CGFloat width = limited(c.size.width)
                              ? std::max<CGFloat>(0, c.size.width - c.insets.left - c.insets.right)
                              : CGFLOAT_MAX;
    const CGFloat height =
        limited(c.size.height)
            ? std::max<CGFloat>(0, c.size.height - c.insets.top - c.insets.bottom)
            : CGFLOAT_MAX;
    options.size = CGSizeMake(width, height);
    options.fitLinesToHeight = limited(c.size.height);
    options.numberOfLines = c.maximumNumberOfRows;
    options.options = NSStringDrawingUsesLineFragmentOrigin;
    options.lineBreakMode = c.lineBreakMode;
    options.lineFragmentPadding = c.lineFragmentPadding;
    options.defaultFont = c.defaultFont;
    options.defaultColor = c.defaultColor;
    // Comes after the other options are filled in, so they cannot overwrite what the modifier
    // sets.
    if (c.linePositionModifier) c.linePositionModifier->applyTo(options);
    return std::make_unique<TextLayout>(text, options);
}

void RichTextLayout::build() {
    layout_ = makeTextLayout(text_);
    const CGFloat dx = container_.insets.left, dy = container_.insets.top;
    size_t row = 0;
    for (const TextLayout::Line& l : layout_->lines()) {
        lines_.push_back({l.range, CGRectOffset(l.rect, dx, dy), l.baseline + dy, row++});
    }
    // Without lines both boxes stay zero and the insets add nothing.
    if (!lines_.empty()) {
        boundingRect_ = CGRectOffset(layout_->usedRect(), dx, dy);
        boundingSize_ = CGSizeMake(ceilToPixel(boundingRect_.origin.x + boundingRect_.size.width +
                                               container_.insets.right),
                                   ceilToPixel(boundingRect_.origin.y + boundingRect_.size.height +
                                               container_.insets.bottom));
    }
    for (const auto& f : layout_->attachmentFrames()) {
        auto rich = std::dynamic_pointer_cast<RichTextAttachment>(f.attachment);
        // Skipping here keeps the three vectors in step: the same index means the same attachment
        // in each.
        if (!rich) continue;
        attachments_.push_back(rich);
        attachmentRects_.push_back(CGRectOffset(f.frame, dx, dy));
        attachmentRanges_.push_back(NSMakeRange(f.index, 1));
    }
    text_.enumerateAttributeInRange(RichTextHighlightAttributeName, NSMakeRange(0, text_.length()),
                                    [&](const std::any& value, NSRange range, bool*) {
                                        // The pointer form of any_cast gives null for a value of
                                        // another type instead of throwing.
                                        auto h = std::any_cast<Ref<RichTextHighlight>>(&value);
                                        if (h && *h) highlights_.push_back({*h, range});
                                    });
}

std::vector<CGRect> RichTextLayout::rectsForRange(NSRange range) const {
    std::vector<CGRect> out = layout_->rectsForRange(range);
    for (CGRect& r : out) r = CGRectOffset(r, container_.insets.left, container_.insets.top);
    return out;
}

uint64_t RichTextLayout::characterIndexAtPoint(CGPoint point) const {
    return layout_->characterIndexAtPoint(
        CGPointMake(point.x - container_.insets.left, point.y - container_.insets.top));
}

Ref<RichTextHighlight> RichTextLayout::highlightAtPoint(CGPoint point, NSRange* range) const {
    for (const HighlightRun& h : highlights_) {
        // Tests each line's boxes rather than their union, so the empty space beside a wrapped
        // highlight is no hit. The first run that holds the point wins.
        for (const CGRect& r : rectsForRange(h.range)) {
            if (CGRectContainsPoint(r, point)) {
                if (range) *range = h.range;
                return h.highlight;
            }
        }
    }
    if (range) *range = NSMakeRange(NSNotFound, 0);
    return nullptr;
}

void RichTextLayout::draw(const Ref<CGContext>& context, CGPoint origin,
                          const Ref<RichTextHighlight>& pressed, NSRange pressedRange) const {
    if (!context || lines_.empty()) return;
    const CGPoint textOrigin =
        CGPointMake(origin.x + container_.insets.left, origin.y + container_.insets.top);
    const TextLayout* shown = layout_.get();
    std::unique_ptr<TextLayout> pressedLayout;
    if (pressed && pressedRange.length > 0 && pressed->color()) {
        // Colour changes no geometry: the same options lay out the same lines.
        NSMutableAttributedString recoloured(text_);
        // Works on a copy, so text_ and the stored layout keep their own colours and the next
        // unpressed draw needs no rebuild.
        recoloured.addAttribute(NSForegroundColorAttributeName, *pressed->color(), pressedRange);
        pressedLayout = makeTextLayout(recoloured);
        shown = pressedLayout.get();
    }
    const std::optional<UIColor> background =
        pressed && pressedRange.length > 0 ? pressed->backgroundColor() : std::nullopt;
    const std::vector<CGRect> pressedRects =
        background ? rectsForRange(pressedRange) : std::vector<CGRect>();
    context->withCairo([&](cairo_t* cr) {
        if (background) {
            cairo_save(cr);
            cairo_set_source_rgba(cr, background->r, background->g, background->b, background->a);
            for (const CGRect& r : pressedRects) {
                // These boxes already include the insets, so only the origin is added; textOrigin
                // would count the insets twice.
                const CGRect box = CGRectOffset(r, origin.x, origin.y);
                // Half the shorter side caps the radius, so the corner arcs never overlap: a box 4
                // high gets 2, one 20 high gets the full 3.
                const double radius = std::min<double>(
                    kHighlightCornerRadius, std::min(box.size.width, box.size.height) / 2);
                const double x = box.origin.x, y = box.origin.y, w = box.size.width,
                             h = box.size.height;
                // Starts each box afresh; otherwise cairo would draw a line from the previous box
                // to this one's first arc. Cairo joins the four arcs with the straight sides.
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
                cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
                cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
                cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
            }
            // One fill for all the boxes keeps a translucent colour from being laid twice where
            // they overlap.
            cairo_fill(cr);
            cairo_restore(cr);
        }
        // Comes after the background so that the glyphs lie on top of it.
        shown->draw(cr, textOrigin);
    });
    // The stored frames serve the pressed layout too, as a colour change moves nothing.
    for (size_t i = 0; i < attachments_.size(); ++i) {
        const UIImageRef image = attachments_[i]->image();
        if (!image) continue;
        const CGRect frame = attachments_[i]->contentFrameInRect(
            CGRectOffset(attachmentRects_[i], origin.x, origin.y));
        image->drawInContext(context, frame);
    }
}
