#pragma once
// An inline object in attributed text: it takes the place of one U+FFFC
// character and occupies `bounds` (origin relative to the baseline, y up, as
// on the platform). The picture it shows is drawn by whoever owns the
// attachment, at the frame the layout reports.
#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSAttributedString.h"

class NSTextAttachment : public NSObject {
    PF_CLASS(NSTextAttachment, NSObject)
  public:
    NSTextAttachment() = default;

    const CGRect& bounds() const { return bounds_; }
    void setBounds(const CGRect& bounds) { bounds_ = bounds; }

  private:
    CGRect bounds_{};
};

// The object replacement character an attachment stands on.
inline constexpr const char* NSAttachmentCharacterString = "\xEF\xBF\xBC";

// One U+FFFC carrying `attachment` (NSAttributedString
// attributedStringWithAttachment:). A nil attachment gives an empty string.
inline NSAttributedString NSAttributedStringWithAttachment(
    const Ref<NSTextAttachment>& attachment) {
    if (!attachment) return NSAttributedString();
    return NSAttributedString(NSAttachmentCharacterString,
                              {{NSAttachmentAttributeName, attachment}});
}
