#pragma once
// An inline object in rich text: an image, a view or a layer standing on one
// U+FFFC. The text engine lays it out as a shape of its run delegate's
// metrics (the attachment's bounds); the label or text view showing the text
// draws the image, or places the view or layer, at the frame the layout
// reports.
#include <variant>

#include "Foundation/NSAttributedString.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/NSTextAttachment.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIView.h"

class CALayer;

using RichTextAttachmentContent =
    std::variant<std::monostate, UIImageRef, Ref<UIView>, Ref<CALayer>>;

// Where an inline object sits against the line's font; a value outside the
// three stands it wholly on the baseline.
enum class RichTextVerticalAlignment : int { Top = 0, Center = 1, Bottom = 2 };

class RichTextAttachment : public NSTextAttachment {
    PF_CLASS(RichTextAttachment, NSTextAttachment)
  public:
    static Ref<RichTextAttachment> attachmentWithContent(RichTextAttachmentContent content);

    const RichTextAttachmentContent& content() const { return content_; }
    void setContent(RichTextAttachmentContent content) { content_ = std::move(content); }
    UIImageRef image() const;
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    UIEdgeInsets contentInsets() const { return contentInsets_; }
    void setContentInsets(UIEdgeInsets insets) { contentInsets_ = insets; }

    // Where the content goes inside the attachment's `frame`: the frame less
    // the insets, then the image fitted by the content mode.
    CGRect contentFrameInRect(CGRect frame) const;

  private:
    RichTextAttachmentContent content_;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleAspectFit;
    UIEdgeInsets contentInsets_{};
};

// The run metrics of an object of `size` aligned against `font` (the font's
// descender is negative; H is the size's height):
//   Top:    ascent = ascender, descent = H - ascent (all above when that is < 0)
//   Center: ascent = H/2 + ascender - (ascender - descender)/2, descent = H - ascent
//           (all above when the descent is < 0)
//   Bottom: ascent = H + descender, descent = -descender (all below when the
//           ascent is < 0)
//   other:  ascent = H, descent = 0
RichTextRunDelegate RichTextRunDelegateForSize(CGSize size, const UIFont& font,
                                               RichTextVerticalAlignment alignment);

// One U+FFFC carrying an attachment of `content` and its run delegate;
// empty when there is no content.
NSMutableAttributedString attachmentStringWithContent(RichTextAttachmentContent content,
                                                      UIViewContentMode contentMode, CGSize size,
                                                      const UIFont& alignToFont,
                                                      RichTextVerticalAlignment alignment);

// The attachment at `index`, or null.
Ref<RichTextAttachment> RichTextAttachmentAtIndex(const NSAttributedString& text, uint64_t index);
