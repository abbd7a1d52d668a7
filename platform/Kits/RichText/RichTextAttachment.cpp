/*
 * Makes the inline objects of rich text and works out their geometry.
 * attachmentStringWithContent() turns a size and a font into run metrics, then writes them twice
 * on one character: as the attachment's bounds and as the run delegate attribute.
 * RichTextAttachmentAtIndex() finds the attachment again, and contentFrameInRect() places its
 * content within the frame it was given.
 */
#include "Kits/RichText/RichTextAttachment.h"

#include <algorithm>

Ref<RichTextAttachment> RichTextAttachment::attachmentWithContent(
    RichTextAttachmentContent content) {
    auto a = alloc<RichTextAttachment>();
    a->content_ = std::move(content);
    return a;
}

// Null for a view or a layer as well as for no content, so contentFrameInRect() gives those the
// whole inset box.
UIImageRef RichTextAttachment::image() const {
    if (auto image = std::get_if<UIImageRef>(&content_)) return *image;
    return nullptr;
}

CGRect RichTextAttachment::contentFrameInRect(CGRect frame) const {
    CGRect box =
        CGRectMake(frame.origin.x + contentInsets_.left, frame.origin.y + contentInsets_.top,
                   frame.size.width - contentInsets_.left - contentInsets_.right,
                   frame.size.height - contentInsets_.top - contentInsets_.bottom);
    // Insets wider than the frame would leave a negative size; it becomes 0 and the box is
    // returned without fitting.
    box.size.width = std::max<CGFloat>(0, box.size.width);
    box.size.height = std::max<CGFloat>(0, box.size.height);
    const UIImageRef img = image();
    if (!img || box.size.width <= 0 || box.size.height <= 0) return box;
    const CGSize natural = img->size();
    // An image without a size cannot be scaled: the divisions below would be by zero.
    if (natural.width <= 0 || natural.height <= 0) return box;
    CGFloat scale = 0;
    switch (contentMode_) {
        case UIViewContentMode::ScaleAspectFit:
            // A 40 x 40 image in a 100 x 50 box: the ratios are 2.5 and 1.25. Fit takes 1.25 and
            // shows 50 x 50 at x 25; fill takes 2.5 and shows 100 x 100.
            scale = std::min(box.size.width / natural.width, box.size.height / natural.height);
            break;
        case UIViewContentMode::ScaleAspectFill:
            scale = std::max(box.size.width / natural.width, box.size.height / natural.height);
            break;
        case UIViewContentMode::ScaleToFill:
        case UIViewContentMode::Redraw:
            return box;
        default:
            scale = 1;  // the other modes place the image at its own size
            break;
    }
    const CGSize shown = CGSizeMake(natural.width * scale, natural.height * scale);
    // Centres the image. When it is larger than the box the offset is negative: the filled 100 x
    // 100 above starts 25 over the box's top.
    return CGRectMake(box.origin.x + (box.size.width - shown.width) / 2,
                      box.origin.y + (box.size.height - shown.height) / 2, shown.width,
                      shown.height);
}

// In each case ascent + descent equals the height, also after a correction. With ascender 16,
// descender -4 and height 30, Top gives 16 and 14, Center 21 and 9, Bottom 26 and 4.
RichTextRunDelegate RichTextRunDelegateForSize(CGSize size, const UIFont& font,
                                               RichTextVerticalAlignment alignment) {
    const CGFloat h = size.height;
    const CGFloat ascender = font.ascender();
    const CGFloat descender = font.descender();
    RichTextRunDelegate d;
    d.width = size.width;
    switch (alignment) {
        case RichTextVerticalAlignment::Top:
            d.ascent = ascender;
            d.descent = h - ascender;
            // An object shorter than the ascender: height 10 gives a descent of -6, so it stands
            // on the baseline with 10 and 0.
            if (d.descent < 0) {
                d.ascent = h;
                d.descent = 0;
            }
            break;
        case RichTextVerticalAlignment::Center:
            d.ascent = h * 0.5 + (ascender - (ascender - descender) * 0.5);
            d.descent = h - d.ascent;
            if (d.descent < 0) {
                d.ascent = h;
                d.descent = 0;
            }
            break;
        case RichTextVerticalAlignment::Bottom:
            d.ascent = h + descender;
            d.descent = -descender;
            // An object shorter than the font's descent: height 3 gives an ascent of -1, so it
            // hangs below the baseline with 0 and 3.
            if (d.ascent < 0) {
                d.ascent = 0;
                d.descent = h;
            }
            break;
        default:
            d.ascent = h;
            d.descent = 0;
            break;
    }
    return d;
}

NSMutableAttributedString attachmentStringWithContent(RichTextAttachmentContent content,
                                                      UIViewContentMode contentMode, CGSize size,
                                                      const UIFont& alignToFont,
                                                      RichTextVerticalAlignment alignment) {
    // Only the empty alternative counts as no content; a null image reference still produces a
    // character.
    if (std::holds_alternative<std::monostate>(content)) return {};
    auto attachment = RichTextAttachment::attachmentWithContent(std::move(content));
    attachment->setContentMode(contentMode);
    const RichTextRunDelegate metrics = RichTextRunDelegateForSize(size, alignToFont, alignment);
    // The engine takes the shape from the bounds: y up from the baseline.
    attachment->setBounds(
        CGRectMake(0, -metrics.descent, metrics.width, metrics.ascent + metrics.descent));
    NSMutableAttributedString out(NSAttachmentCharacterString);
    // Stored as a reference to the base class on purpose: std::any_cast matches the exact type,
    // and RichTextAttachmentAtIndex() asks for Ref<NSTextAttachment>.
    out.addAttribute(NSAttachmentAttributeName, Ref<NSTextAttachment>(attachment),
                     NSMakeRange(0, 1));
    out.addAttribute(RichTextRunDelegateAttributeName, metrics, NSMakeRange(0, 1));
    return out;
}

Ref<RichTextAttachment> RichTextAttachmentAtIndex(const NSAttributedString& text, uint64_t index) {
    const std::any value = text.attributeAtIndex(NSAttachmentAttributeName, index);
    // The pointer form of any_cast yields null instead of throwing when there is no such value. A
    // plain NSTextAttachment passes it but fails the dynamic cast, and null is returned.
    if (auto a = std::any_cast<Ref<NSTextAttachment>>(&value))
        return std::dynamic_pointer_cast<RichTextAttachment>(*a);
    return nullptr;
}
