/*
 * Keeps one attributed string and a layout made from it on demand, and uses that layout to draw,
 * to place attachments and to hit test. Changes to the text or its layout properties go through
 * propertyChanged(), which drops the cached layouts and the touch state; the next call of
 * currentLayout() then builds a new one for the bounds of that moment. Drawing, attachment frames
 * and hit tests share textOrigin(), so what is seen and what is touched stay aligned. A touch is
 * followed through tracked_, while pressed_ decides only the look.
 */
#include "Kits/RichText/RichTextLabel.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"

// The bare return limits this to void methods. It stands first in each setter, so a call it turns
// away changes nothing.
#define PF_RICHLABEL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

// The small term keeps a product such as 30.9999999 at 31 instead of dropping a whole pixel. At
// scale 2, 14.7 becomes 29.4, then 29, then 14.5.
CGFloat floorToPixel(CGFloat value) {
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    return std::floor(value * scale + 1e-6) / scale;
}

}  // namespace

RichTextLabel::RichTextLabel() = default;

void RichTextLabel::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // The text's origin and wrapping depend on the bounds, so a new size needs a new drawing, not
    // a stretched old one.
    setContentMode(UIViewContentMode::Redraw);
}

// ---- Text ----

void RichTextLabel::setText(const std::string& text) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setText");
    // The label's font and colour are used here even with ignoreCommonProperties_ set; that flag
    // only guards applyToText().
    text_ = NSMutableAttributedString(
        text, {{NSFontAttributeName, font_}, {NSForegroundColorAttributeName, textColor_}});
    textChanged();
}

void RichTextLabel::setAttributedText(const NSAttributedString& text) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setAttributedText");
    text_ = NSMutableAttributedString(text);
    textChanged();
}

void RichTextLabel::textChanged() {
    // Runs before the layouts are dropped, so the next one built holds the parsed text. Empty text
    // skips the parser.
    if (parser_ && text_.length() > 0) parser_->parseText(text_, nullptr);
    propertyChanged();
}

void RichTextLabel::propertyChanged() {
    givenLayout_.reset();
    layout_.reset();
    // A finger still down loses its highlight here: its later moves and its lift go to UIView and
    // run no tap action, because the tracked range may not fit the new text.
    setPressed(nullptr, NSMakeRange(NSNotFound, 0));
    tracked_.reset();
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void RichTextLabel::applyToText(const char* key, std::any value) {
    // Covers the whole text, so values that single runs had for this key are replaced. The parser
    // does not run again. The caches are dropped even when the text is left alone, because the
    // font and colour are also the container's defaults.
    if (!ignoreCommonProperties_ && text_.length() > 0)
        text_.addAttribute(key, std::move(value), NSMakeRange(0, text_.length()));
    propertyChanged();
}

void RichTextLabel::setFont(const UIFont& font) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setFont");
    font_ = font;
    applyToText(NSFontAttributeName, font);
}

void RichTextLabel::setTextColor(const UIColor& color) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setTextColor");
    textColor_ = color;
    applyToText(NSForegroundColorAttributeName, color);
}

void RichTextLabel::setNumberOfLines(int64_t lines) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setNumberOfLines");
    // A negative count becomes 0, which means no limit.
    numberOfLines_ = std::max<int64_t>(0, lines);
    propertyChanged();
}

void RichTextLabel::setLineBreakMode(NSLineBreakMode mode) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setLineBreakMode");
    lineBreakMode_ = mode;
    propertyChanged();
}

void RichTextLabel::setTextVerticalAlignment(RichTextVerticalAlignment alignment) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setTextVerticalAlignment");
    verticalAlignment_ = alignment;
    // Alignment moves only the origin, so the cached or given layout stays valid; the layout pass
    // moves the attachments and the redraw moves the glyphs.
    setNeedsLayout();
    setNeedsDisplay();
}

void RichTextLabel::setTextContainerInset(UIEdgeInsets inset) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setTextContainerInset");
    textContainerInset_ = inset;
    propertyChanged();
}

void RichTextLabel::setPreferredMaxLayoutWidth(CGFloat width) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setPreferredMaxLayoutWidth");
    preferredMaxLayoutWidth_ = std::max<CGFloat>(0, width);
    // Only intrinsicContentSize() reads this width, so the layout on screen is kept.
    invalidateIntrinsicContentSize();
}

Ref<RichTextLayout> RichTextLabel::textLayout() const {
    if (givenLayout_) return givenLayout_;
    if (text_.length() == 0) return nullptr;
    // Called for its effect: it fills layout_ for the current bounds.
    currentLayout();
    return layout_;
}

void RichTextLabel::setTextLayout(Ref<RichTextLayout> layout) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setTextLayout");
    text_ = layout ? NSMutableAttributedString(layout->text()) : NSMutableAttributedString();
    // Must come before the assignment below, as it clears givenLayout_. The parser is not run,
    // since the layout already fixes the text; a null layout leaves the label empty.
    propertyChanged();
    givenLayout_ = std::move(layout);
}

void RichTextLabel::setTextParser(std::shared_ptr<RichTextParser> parser) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setTextParser");
    parser_ = std::move(parser);
    // The new parser gets the text as it now stands, with whatever an earlier parser did to it.
    textChanged();
}

void RichTextLabel::setLinePositionModifier(Ref<RichTextLinePositionModifier> modifier) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setLinePositionModifier");
    modifier_ = std::move(modifier);
    propertyChanged();
}

void RichTextLabel::setHighlightTapAction(RichTextHighlight::TapAction action) {
    PF_RICHLABEL_MUTATOR("RichTextLabel.setHighlightTapAction");
    highlightTapAction_ = std::move(action);
}

// ---- Layout ----

RichTextContainer RichTextLabel::containerFor(CGSize size) const {
    // currentLayout() compares only the size, so a setter that changes any other value read here
    // has to drop layout_ through propertyChanged().
    RichTextContainer c;
    c.size = size;
    c.insets = textContainerInset_;
    c.maximumNumberOfRows = numberOfLines_;
    c.lineBreakMode = lineBreakMode_;
    c.linePositionModifier = modifier_;
    c.defaultFont = font_;
    c.defaultColor = textColor_;
    return c;
}

const RichTextLayout& RichTextLabel::currentLayout() const {
    // A given layout is used whatever the bounds are; it is not wrapped again when the view's size
    // changes.
    if (givenLayout_) return *givenLayout_;
    const CGSize size = bounds().size;
    // Moving the view keeps the layout, a new size replaces it. The returned reference therefore
    // holds only until the next size or property change.
    if (!layout_ || layoutSize_.width != size.width || layoutSize_.height != size.height) {
        layout_ = RichTextLayout::layoutWithContainer(containerFor(size), text_);
        layoutSize_ = size;
    }
    return *layout_;
}

CGPoint RichTextLabel::textOrigin() const {
    const RichTextLayout& layout = currentLayout();
    const CGRect b = bounds();
    // This height includes the container's insets. In bounds 50 high, a layout 20 high starts at
    // 15 when centred and at 30 at the bottom.
    const CGFloat height = layout.textBoundingSize().height;
    CGFloat y = 0;
    switch (verticalAlignment_) {
        case RichTextVerticalAlignment::Center:
            y = floorToPixel((b.size.height - height) / 2);
            break;
        case RichTextVerticalAlignment::Bottom:
            y = b.size.height - height;
            break;
        default:
            break;
    }
    // A layout taller than the view starts at its top.
    return CGPointMake(0, std::max<CGFloat>(0, y));
}

CGSize RichTextLabel::sizeThatFits(CGSize size) const {
    if (text_.length() == 0) return CGSizeZero;
    // A width of 0 or less means unlimited, and the height asked for is ignored, though the row
    // limit still applies. Each call lays the text out anew and does not consult a given layout.
    const CGFloat width = size.width > 0 ? size.width : CGFLOAT_MAX;
    return RichTextLayout::layoutWithContainer(containerFor(CGSizeMake(width, CGFLOAT_MAX)), text_)
        ->textBoundingSize();
}

CGSize RichTextLabel::intrinsicContentSize() const {
    return sizeThatFits(CGSizeMake(preferredMaxLayoutWidth_, 0));
}

void RichTextLabel::layoutSubviews() {
    UIView::layoutSubviews();
    placeAttachmentContents();
}

void RichTextLabel::placeAttachmentContents() {
    // Takes out only what this label placed earlier. It comes before the empty-text return, so
    // clearing the text also clears its views and layers.
    for (const auto& v : placedViews_) v->removeFromSuperview();
    for (const auto& l : placedLayers_) l->removeFromSuperlayer();
    placedViews_.clear();
    placedLayers_.clear();
    if (text_.length() == 0) return;
    const RichTextLayout& layout = currentLayout();
    const CGPoint origin = textOrigin();
    for (size_t i = 0; i < layout.attachments().size(); ++i) {
        const auto& a = layout.attachments()[i];
        const CGRect frame =
            a->contentFrameInRect(CGRectOffset(layout.attachmentRects()[i], origin.x, origin.y));
        // Images match neither branch; the layout draws those itself.
        if (auto view = std::get_if<Ref<UIView>>(&a->content()); view && *view) {
            (*view)->setFrame(frame);
            addSubview(*view);
            placedViews_.push_back(*view);
        } else if (auto layer = std::get_if<Ref<CALayer>>(&a->content()); layer && *layer) {
            (*layer)->setFrame(frame);
            this->layer()->addSublayer(*layer);
            placedLayers_.push_back(*layer);
        }
    }
}

void RichTextLabel::drawRect(CGRect) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || text_.length() == 0) return;
    currentLayout().draw(context, textOrigin(), pressed_, pressedRange_);
}

// ---- Touches ----

Ref<RichTextHighlight> RichTextLabel::highlightUnder(const Ref<UITouch>& touch,
                                                     NSRange* range) const {
    if (!touch || text_.length() == 0) return nullptr;
    // shared_from_this() needs the label to be owned by a shared pointer already. The cast only
    // fits the parameter type of locationInView().
    auto self = std::static_pointer_cast<const UIView>(shared_from_this());
    const CGPoint p = touch->locationInView(std::const_pointer_cast<UIView>(self));
    const CGPoint origin = textOrigin();
    return currentLayout().highlightAtPoint(CGPointMake(p.x - origin.x, p.y - origin.y), range);
}

void RichTextLabel::setPressed(Ref<RichTextHighlight> highlight, NSRange range) {
    // Moves within the same highlight end here and cause no redraw.
    if (highlight == pressed_ && range == pressedRange_) return;
    pressed_ = std::move(highlight);
    pressedRange_ = range;
    setNeedsDisplay();
}

void RichTextLabel::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    NSRange range{NSNotFound, 0};
    Ref<RichTextHighlight> h = touches.empty() ? nullptr : highlightUnder(touches.front(), &range);
    if (!h) {
        // With nothing tracked, the rest of this touch also goes to UIView, like its start.
        tracked_.reset();
        UIView::touchesBegan(touches, event);
        return;
    }
    tracked_ = h;
    trackedRange_ = range;
    setPressed(h, range);
}

void RichTextLabel::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (!tracked_) {
        UIView::touchesMoved(touches, event);
        return;
    }
    NSRange range{NSNotFound, 0};
    // Compares the highlight objects, so sliding onto another highlight counts as outside, and
    // sliding back presses the first one again.
    const bool inside = !touches.empty() && highlightUnder(touches.front(), &range) == tracked_;
    if (inside)
        setPressed(tracked_, trackedRange_);
    else
        setPressed(nullptr, NSMakeRange(NSNotFound, 0));
}

void RichTextLabel::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (!tracked_) {
        UIView::touchesEnded(touches, event);
        return;
    }
    NSRange range{NSNotFound, 0};
    const bool inside = !touches.empty() && highlightUnder(touches.front(), &range) == tracked_;
    // The label and the highlight stay alive through the action, which may
    // well change the label's text.
    auto self = std::static_pointer_cast<RichTextLabel>(shared_from_this());
    const Ref<RichTextHighlight> highlight = tracked_;
    const NSRange tapped = trackedRange_;
    // Cleared before the action runs, so the action finds no touch state left and may set new text
    // freely.
    tracked_.reset();
    setPressed(nullptr, NSMakeRange(NSNotFound, 0));
    if (!inside) return;
    // The null rectangle adds nothing to a union, whereas a zero one would pull in the point (0,
    // 0). Boxes (10, 0, 50, 20) and (0, 20, 30, 20) give (0, 0, 60, 40).
    CGRect rect = CGRectNull;
    const CGPoint origin = textOrigin();
    for (const CGRect& r : currentLayout().rectsForRange(tapped))
        rect = CGRectUnion(rect, CGRectOffset(r, origin.x, origin.y));
    // Text and action are copies, so the action can replace the label's text or
    // highlightTapAction_ while it is still using them.
    const NSAttributedString text = text_;
    const auto action = highlight->tapAction() ? highlight->tapAction() : highlightTapAction_;
    if (action) action(*self, text, tapped, rect);
}

void RichTextLabel::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (!tracked_) {
        UIView::touchesCancelled(touches, event);
        return;
    }
    // A cancelled touch only loses its pressed look; no action runs.
    tracked_.reset();
    setPressed(nullptr, NSMakeRange(NSNotFound, 0));
}
