#pragma once
// A view showing rich text: inline images, views and layers, and tappable
// highlights. It lays its text out with RichTextLayout in its bounds (or
// shows a layout made elsewhere, for cells sized ahead), runs its parser on
// every new text, and draws synchronously. A finger down on a highlight
// shows the highlight's pressed look and lifting it inside runs its tap
// action; touches anywhere else go on up the responder chain, so the
// superview's recognisers and handlers see them. Every mutator belongs to the
// main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "Kits/RichText/RichTextAttachment.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "Kits/RichText/RichTextLayout.h"
#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "Kits/RichText/RichTextParser.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIView.h"

class CALayer;

class RichTextLabel : public UIView {
    PF_CLASS(RichTextLabel, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    RichTextLabel();
    void initWithFrame(CGRect frame) override;

    // Plain text takes the label's font and colour. Either runs the parser.
    std::string text() const { return text_.string(); }
    void setText(const std::string& text);
    const NSAttributedString& attributedText() const { return text_; }
    void setAttributedText(const NSAttributedString& text);

    // Unless ignoreCommonProperties, each applies to the whole text too.
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    // 1 by default; 0: no limit.
    int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int64_t lines);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    // Where the text block sits in the bounds; centred by default.
    RichTextVerticalAlignment textVerticalAlignment() const { return verticalAlignment_; }
    void setTextVerticalAlignment(RichTextVerticalAlignment alignment);
    UIEdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(UIEdgeInsets inset);
    // The width the intrinsic size wraps at; 0: unlimited.
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat width);

    // A layout made ahead (a cell measured it): shown as it is, and its text
    // becomes the label's. Setting a text or property drops it.
    Ref<RichTextLayout> textLayout() const;
    void setTextLayout(Ref<RichTextLayout> layout);

    // Held strongly, as the label owns it for its life.
    const std::shared_ptr<RichTextParser>& textParser() const { return parser_; }
    void setTextParser(std::shared_ptr<RichTextParser> parser);
    Ref<RichTextLinePositionModifier> linePositionModifier() const { return modifier_; }
    void setLinePositionModifier(Ref<RichTextLinePositionModifier> modifier);

    // Accepted for callers that ask for it; drawing is always synchronous.
    bool displaysAsynchronously() const { return displaysAsynchronously_; }
    void setDisplaysAsynchronously(bool value) { displaysAsynchronously_ = value; }
    // When set, font, colour and break mode stay off the text (a caller that
    // styles the attributed text itself).
    bool ignoreCommonProperties() const { return ignoreCommonProperties_; }
    void setIgnoreCommonProperties(bool value) { ignoreCommonProperties_ = value; }

    // Runs for a tapped highlight that has no tap action of its own.
    const RichTextHighlight::TapAction& highlightTapAction() const { return highlightTapAction_; }
    void setHighlightTapAction(RichTextHighlight::TapAction action);

    // The highlight a finger holds down now, and its range.
    Ref<RichTextHighlight> pressedHighlight() const { return pressed_; }
    NSRange pressedRange() const { return pressedRange_; }
    // Where the layout's origin is in the bounds.
    CGPoint textOrigin() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

  private:
    RichTextContainer containerFor(CGSize size) const;
    const RichTextLayout& currentLayout() const;
    void textChanged();
    void propertyChanged();
    void applyToText(const char* key, std::any value);
    // The highlight under the touch, in the layout's coordinates.
    Ref<RichTextHighlight> highlightUnder(const Ref<UITouch>& touch, NSRange* range) const;
    void setPressed(Ref<RichTextHighlight> highlight, NSRange range);
    void placeAttachmentContents();

    NSMutableAttributedString text_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_{0, 0, 0, 1};
    int64_t numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::ByTruncatingTail;
    RichTextVerticalAlignment verticalAlignment_ = RichTextVerticalAlignment::Center;
    UIEdgeInsets textContainerInset_{};
    CGFloat preferredMaxLayoutWidth_ = 0;
    std::shared_ptr<RichTextParser> parser_;
    Ref<RichTextLinePositionModifier> modifier_;
    bool displaysAsynchronously_ = false;
    bool ignoreCommonProperties_ = false;
    RichTextHighlight::TapAction highlightTapAction_;

    // A layout set from outside, shown until the text or a property changes.
    Ref<RichTextLayout> givenLayout_;
    mutable Ref<RichTextLayout> layout_;
    mutable CGSize layoutSize_{-1, -1};

    // The touch following a highlight: the highlight and range it went down
    // on, and whether it is inside it now.
    Ref<RichTextHighlight> tracked_;
    NSRange trackedRange_{NSNotFound, 0};
    Ref<RichTextHighlight> pressed_;
    NSRange pressedRange_{NSNotFound, 0};

    std::vector<Ref<UIView>> placedViews_;
    std::vector<Ref<CALayer>> placedLayers_;
};
