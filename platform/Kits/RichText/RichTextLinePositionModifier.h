#pragma once
// Places every line of a layout at one fixed height (26 in chat messages,
// 20 in the input bar, 14 in plan descriptions), so a text of n lines is
// n × fixedLineHeight high whatever its fonts and inline images. Within its
// line the text keeps its descent at the bottom and extra height goes above
// it, as the text engine places lines of a fixed height.
#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"

struct TextLayoutOptions;

class RichTextLinePositionModifier : public NSObject {
    PF_CLASS(RichTextLinePositionModifier, NSObject)
  public:
    static Ref<RichTextLinePositionModifier> modifierWithFixedLineHeight(CGFloat height);

    CGFloat fixedLineHeight() const { return fixedLineHeight_; }
    void setFixedLineHeight(CGFloat height) { fixedLineHeight_ = height; }

    // The height of `lineCount` lines.
    CGFloat heightForLineCount(size_t lineCount) const { return fixedLineHeight_ * lineCount; }
    // Hands the fixed height to the text engine (0: lines keep their own).
    void applyTo(TextLayoutOptions& options) const;

  private:
    CGFloat fixedLineHeight_ = 0;
};
