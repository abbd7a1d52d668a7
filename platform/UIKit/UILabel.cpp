#include "UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreText/TextLayout.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIScreen.h"

#define PF_LABEL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

// Up to the next device pixel, so a label never cuts its own glyphs.
CGFloat ceilToPixel(CGFloat value, CGFloat scale) {
    if (scale <= 0) scale = 1;
    // Float dust from Pango units must not cost a whole pixel.
    return std::ceil(value * scale - 1e-6) / scale;
}

CGFloat limitOf(CGFloat v) {
    return v > 0 && v < kTextUnlimited ? v : CGFLOAT_MAX;
}

}  // namespace

UILabel::UILabel() {
    setDefaultUserInteractionEnabled(false);
}

void UILabel::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // The text is drawn anew whenever the bounds change, never stretched.
    setContentMode(UIViewContentMode::Redraw);
    setOpaque(false);
}

void UILabel::setText(std::string text) {
    PF_LABEL_MUTATOR("UILabel.setText");
    if (!attributedText_ && text == text_) return;
    text_ = std::move(text);
    attributedText_.reset();
    contentChanged();
}

std::optional<NSAttributedString> UILabel::attributedText() const {
    if (attributedText_) return attributedText_;
    if (text_.empty()) return std::nullopt;
    return content();
}

void UILabel::setAttributedText(std::optional<NSAttributedString> text) {
    PF_LABEL_MUTATOR("UILabel.setAttributedText");
    if (text && text->length() == 0) text.reset();
    text_ = text ? text->string() : std::string();
    attributedText_ = std::move(text);
    contentChanged();
}

void UILabel::setFont(const UIFont& font) {
    PF_LABEL_MUTATOR("UILabel.setFont");
    if (font == font_) return;
    font_ = font;
    contentChanged();
}

void UILabel::setTextColor(const UIColor& color) {
    PF_LABEL_MUTATOR("UILabel.setTextColor");
    textColor_ = color;
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(std::optional<UIColor> color) {
    PF_LABEL_MUTATOR("UILabel.setHighlightedTextColor");
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

const UIColor& UILabel::shownTextColor() const {
    return highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    PF_LABEL_MUTATOR("UILabel.setTextAlignment");
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(int64_t lines) {
    PF_LABEL_MUTATOR("UILabel.setNumberOfLines");
    lines = std::max<int64_t>(0, lines);
    if (lines == numberOfLines_) return;
    numberOfLines_ = lines;
    contentChanged();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    PF_LABEL_MUTATOR("UILabel.setLineBreakMode");
    if (mode == lineBreakMode_) return;
    lineBreakMode_ = mode;
    contentChanged();
}

void UILabel::setPreferredMaxLayoutWidth(CGFloat width) {
    PF_LABEL_MUTATOR("UILabel.setPreferredMaxLayoutWidth");
    width = std::max<CGFloat>(0, width);
    if (width == preferredMaxLayoutWidth_) return;
    preferredMaxLayoutWidth_ = width;
    contentChanged();
}

void UILabel::setHighlighted(bool highlighted) {
    PF_LABEL_MUTATOR("UILabel.setHighlighted");
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UILabel::contentChanged() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// ---- Measuring ----

NSAttributedString UILabel::content() const {
    if (attributedText_) return *attributedText_;
    NSParagraphStyle style;
    style.alignment = textAlignment_;
    style.lineBreakMode = lineBreakMode_;
    return NSAttributedString(text_,
                              NSAttributes{{NSFontAttributeName, font_},
                                           {NSForegroundColorAttributeName, shownTextColor()},
                                           {NSParagraphStyleAttributeName, style}});
}

TextLayout UILabel::layoutFor(CGSize size, int64_t lines) const {
    TextLayoutOptions options;
    options.size = CGSizeMake(limitOf(size.width), limitOf(size.height));
    options.numberOfLines = lines;
    options.options = NSStringDrawingUsesLineFragmentOrigin;
    // The label's break mode holds for attributed text too; its alignment
    // only for plain text (an attributed string brings its own).
    options.lineBreakMode = lineBreakMode_;
    if (!attributedText_) options.alignment = textAlignment_;
    options.defaultFont = font_;
    options.defaultColor = shownTextColor();
    // A height that cuts a line shows the lines that fit whole.
    options.fitLinesToHeight = size.height > 0 && size.height < kTextUnlimited;
    return TextLayout(content(), options);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (text_.empty()) return CGSizeZero;
    // Only the width limits a label's answer; it reports the height its
    // lines need even when that is more than offered.
    const CGSize used = layoutFor(CGSizeMake(size.width, 0), numberOfLines_).usedSize();
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return CGSizeMake(ceilToPixel(used.width, scale), ceilToPixel(used.height, scale));
}

CGSize UILabel::intrinsicContentSize() const {
    if (numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0)
        return sizeThatFits(CGSizeMake(preferredMaxLayoutWidth_, 0));
    return sizeThatFits(CGSizeZero);
}

std::optional<CGFloat> UILabel::intrinsicHeightForWidth(CGFloat width) const {
    if (numberOfLines_ == 1 || preferredMaxLayoutWidth_ > 0) return std::nullopt;
    // A zero width would mean "unlimited" to the layout: one character per
    // line is the honest answer there, so ask at the smallest real width.
    return sizeThatFits(CGSizeMake(std::max<CGFloat>(width, 1e-3), 0)).height;
}

// ---- Drawing ----

CGRect UILabel::textRectForBounds(CGRect bounds, int64_t numberOfLines) const {
    if (text_.empty()) return CGRectMake(bounds.origin.x, bounds.origin.y, 0, 0);
    const CGSize used = layoutFor(bounds.size, numberOfLines).usedSize();
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return CGRectMake(bounds.origin.x, bounds.origin.y,
                      std::min(bounds.size.width, ceilToPixel(used.width, scale)),
                      std::min(bounds.size.height, ceilToPixel(used.height, scale)));
}

void UILabel::drawTextInRect(CGRect rect) {
    if (text_.empty()) return;
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // Lay out across the whole width (alignment works in it) and centre the
    // lines that fit vertically.
    TextLayout layout = layoutFor(rect.size, numberOfLines_);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGFloat height = ceilToPixel(layout.usedSize().height, scale);
    const CGFloat top = rect.origin.y + std::floor((rect.size.height - height) / 2 * scale) / scale;
    context->withCairo([&](cairo_t* cr) { layout.draw(cr, CGPointMake(rect.origin.x, top)); });
}

void UILabel::drawRect(CGRect rect) {
    drawTextInRect(bounds());
}
