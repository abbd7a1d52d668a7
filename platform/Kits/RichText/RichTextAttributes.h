#pragma once
// The attributes rich text adds to attributed strings: tappable highlights,
// run metrics of inline objects, the text an inline object stands for, and
// ranges that are deleted as one piece. Values are stored as Ref<T> (or, for
// the run delegate, as a plain value), so that a range marked once stays one
// run and two separately marked ranges never merge into one.
#include <functional>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSAttributedString.h"
#include "UIKit/Graphics/UIColor.h"

class UIView;

inline constexpr const char* RichTextHighlightAttributeName = "RichTextHighlight";
inline constexpr const char* RichTextRunDelegateAttributeName = "RichTextRunDelegate";
inline constexpr const char* RichTextBackedStringAttributeName = "RichTextBackedString";
inline constexpr const char* RichTextBindingAttributeName = "RichTextBinding";
// The attachment itself goes under NSAttachmentAttributeName, so the text
// engine places it as an inline shape.
inline constexpr const char* RichTextAttachmentAttributeName = NSAttachmentAttributeName;

// A tappable range. While a finger is down on it the range is drawn in
// `color` (when set) over `backgroundColor`; lifting the finger inside runs
// `tapAction` (else the label's highlightTapAction).
class RichTextHighlight : public NSObject {
    PF_CLASS(RichTextHighlight, NSObject)
  public:
    using TapAction = std::function<void(UIView& containerView, const NSAttributedString& text,
                                         NSRange range, CGRect rect)>;

    const std::optional<UIColor>& color() const { return color_; }
    void setColor(std::optional<UIColor> color) { color_ = std::move(color); }
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
    const TapAction& tapAction() const { return tapAction_; }
    void setTapAction(TapAction action) { tapAction_ = std::move(action); }
    const NSAttributes& userInfo() const { return userInfo_; }
    void setUserInfo(NSAttributes info) { userInfo_ = std::move(info); }

  private:
    std::optional<UIColor> color_;
    std::optional<UIColor> backgroundColor_;
    TapAction tapAction_;
    NSAttributes userInfo_;
};

// The line metrics an inline object gives its character: how far it rises
// above the baseline, hangs below it, and how wide it is.
struct RichTextRunDelegate {
    CGFloat ascent = 0;
    CGFloat descent = 0;
    CGFloat width = 0;
    friend bool operator==(const RichTextRunDelegate&, const RichTextRunDelegate&) = default;
};

// The text an inline object stands for (an emoji's code): copies and plain
// text give it back.
class RichTextBackedString : public NSObject {
    PF_CLASS(RichTextBackedString, NSObject)
  public:
    static Ref<RichTextBackedString> stringWithString(std::string string);
    const std::string& string() const { return string_; }
    void setString(std::string string) { string_ = std::move(string); }

  private:
    std::string string_;
};

// A range edited as one piece (a mention): a backspace inside or right
// behind it removes all of it. With deleteConfirm the first backspace only
// selects the range and the next one deletes it.
class RichTextBinding : public NSObject {
    PF_CLASS(RichTextBinding, NSObject)
  public:
    static Ref<RichTextBinding> bindingWithDeleteConfirm(bool deleteConfirm);
    bool deleteConfirm() const { return deleteConfirm_; }
    void setDeleteConfirm(bool confirm) { deleteConfirm_ = confirm; }

  private:
    bool deleteConfirm_ = false;
};

// Typed readers: the value at `index`, or null when absent or of another
// type, and the range it covers.
Ref<RichTextHighlight> RichTextHighlightAtIndex(const NSAttributedString& text, uint64_t index,
                                                NSRange* range = nullptr);
Ref<RichTextBinding> RichTextBindingAtIndex(const NSAttributedString& text, uint64_t index,
                                            NSRange* range = nullptr);
Ref<RichTextBackedString> RichTextBackedStringAtIndex(const NSAttributedString& text,
                                                      uint64_t index, NSRange* range = nullptr);
std::optional<RichTextRunDelegate> RichTextRunDelegateAtIndex(const NSAttributedString& text,
                                                              uint64_t index);

// Marks `range` with a new highlight in `color` over `backgroundColor` when
// pressed, with the given tap action.
void RichTextSetHighlight(NSMutableAttributedString& text, NSRange range,
                          std::optional<UIColor> color, std::optional<UIColor> backgroundColor,
                          RichTextHighlight::TapAction tapAction = {});

// The characters of `range` with every run that stands for text replaced by
// that text, once per run (an emoji gives back its code); other characters,
// inline objects without a backed string included, stay as they are.
std::string plainTextForRange(const NSAttributedString& text, NSRange range);
