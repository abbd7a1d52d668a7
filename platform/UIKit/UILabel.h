#pragma once
// A read-only run of text: plain text with the label's font, colour and
// alignment, or an attributed string whose own attributes win. It measures
// and draws through TextLayout, so the size it asks for is the size it
// draws. Every mutator belongs to the main thread.
//
// Sizes are rounded up to the pixel grid of the screen. A label of one line
// sizes to its text; a multi-line label sizes at preferredMaxLayoutWidth
// when one is set, and otherwise lets auto layout ask for its height at the
// width it solved (intrinsicHeightForWidth).
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIView.h"

class TextLayout;

class UILabel : public UIView {
    PF_CLASS(UILabel, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UILabel();
    void initWithFrame(CGRect frame) override;

    // Setting the text drops the attributed text; setting the attributed
    // text makes `text` its characters. Empty stands for nil.
    const std::string& text() const { return text_; }
    void setText(std::string text);
    // The attributed text, or the plain text with the label's attributes;
    // nil when there is no text.
    std::optional<NSAttributedString> attributedText() const;
    void setAttributedText(std::optional<NSAttributedString> text);

    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0: as many lines as the text needs.
    int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int64_t lines);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    // The width a multi-line label wraps at for its intrinsic size; 0: none.
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat width);
    // The plain text's colour while highlighted; nil: textColor.
    const std::optional<UIColor>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<UIColor> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    std::optional<CGFloat> intrinsicHeightForWidth(CGFloat width) const override;

    // The rectangle the text takes inside `bounds`, at its top left, with at
    // most `numberOfLines` lines (0: no limit). Subclasses inset it.
    virtual CGRect textRectForBounds(CGRect bounds, int64_t numberOfLines) const;
    // Draws the text in `rect`, centred vertically there. Subclasses inset
    // the rectangle and call this one.
    virtual void drawTextInRect(CGRect rect);
    void drawRect(CGRect rect) override;

  private:
    NSAttributedString content() const;
    TextLayout layoutFor(CGSize size, int64_t lines) const;
    // Text changed in a way that changes its size.
    void contentChanged();
    const UIColor& shownTextColor() const;

    std::string text_;
    std::optional<NSAttributedString> attributedText_;
    UIFont font_ = UIFont::defaultLabelFont();
    UIColor textColor_{0, 0, 0, 1};
    std::optional<UIColor> highlightedTextColor_;
    NSTextAlignment textAlignment_ = NSTextAlignment::Natural;
    int64_t numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::ByTruncatingTail;
    CGFloat preferredMaxLayoutWidth_ = 0;
    bool highlighted_ = false;
};
