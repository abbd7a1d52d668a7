#pragma once
// A scrolling, multi-line editable text view. Its text is laid out across
// the view's width less textContainerInset and the text container's line
// fragment padding; contentSize follows the text, and sizeThatFits gives
// the height the text needs at a width. Typing goes in through UIKeyInput
// at the selection: the delegate is asked first (shouldChangeTextInRange,
// UTF-16 range), then the change is applied, then it hears
// textViewDidChangeSelection and textViewDidChange, then
// UITextViewTextDidChangeNotification is posted. Return is "\n" through the
// same path, so a delegate can take it for itself. Setting the text from
// code reports nothing. Marked (IME) text is not modelled. Every mutator
// belongs to the main thread.
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "Core/MainThreadChecker.h"
#include "Foundation/NSParagraphStyle.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextInputTraits.h"

class TextLayout;
class UITextView;

inline constexpr const char* UITextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// The area text is laid out in. Only the padding at either end of each line
// is modelled; its width always follows the view.
struct NSTextContainer {
    CGFloat lineFragmentPadding = 5;
};

// Optional answers return std::nullopt when the delegate does not answer
// (the view then goes ahead); notifications default to doing nothing.
class UITextViewDelegate : public UIScrollViewDelegate {
  public:
    virtual std::optional<bool> textViewShouldBeginEditing(UITextView& textView) {
        return std::nullopt;
    }
    virtual void textViewDidBeginEditing(UITextView& textView) {}
    virtual std::optional<bool> textViewShouldEndEditing(UITextView& textView) {
        return std::nullopt;
    }
    virtual void textViewDidEndEditing(UITextView& textView) {}
    // `range` counts UTF-16 units of the current text; `text` is UTF-8
    // (empty for a deletion, "\n" for return).
    virtual std::optional<bool> shouldChangeTextInRange(UITextView& textView, NSRange range,
                                                        const std::string& text) {
        return std::nullopt;
    }
    virtual void textViewDidChange(UITextView& textView) {}
    virtual void textViewDidChangeSelection(UITextView& textView) {}
};

class UITextView : public UIScrollView, public UIKeyInput {
    PF_CLASS(UITextView, UIScrollView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UITextView();
    ~UITextView() override;
    void initWithFrame(CGRect frame) override;

    // Setting either reports nothing to the delegate; the selection moves
    // to the end. Plain text takes the view's font, colour and alignment.
    std::string text() const { return storage_.string(); }
    void setText(const std::string& text);
    const NSAttributedString& attributedText() const { return storage_; }
    void setAttributedText(const NSAttributedString& text);

    // Each applies to the whole text and to what is typed next.
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // The attributes typed text gets.
    const NSAttributes& typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(NSAttributes attributes);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) {
        if (PF_REQUIRE_MAIN("UITextView.setSelectable")) return;
        selectable_ = selectable;
    }

    // UTF-16 units; an empty range is the insertion point.
    NSRange selectedRange() const { return selection_; }
    void setSelectedRange(NSRange range);

    UIEdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(UIEdgeInsets inset);
    // Changing the padding takes effect at the next layout (setNeedsLayout).
    NSTextContainer& textContainer() { return textContainer_; }
    const NSTextContainer& textContainer() const { return textContainer_; }

    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) {
        if (PF_REQUIRE_MAIN("UITextView.setKeyboardType")) return;
        keyboardType_ = type;
    }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) {
        if (PF_REQUIRE_MAIN("UITextView.setReturnKeyType")) return;
        returnKeyType_ = type;
    }
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type) {
        if (PF_REQUIRE_MAIN("UITextView.setAutocorrectionType")) return;
        autocorrectionType_ = type;
    }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) {
        if (PF_REQUIRE_MAIN("UITextView.setAutocapitalizationType")) return;
        autocapitalizationType_ = type;
    }

    Ref<UIView> inputView() const override { return inputView_; }
    void setInputView(Ref<UIView> view);
    Ref<UIView> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(Ref<UIView> view);

    // Also the scroll view's delegate.
    Ref<UITextViewDelegate> delegate() const;
    void setDelegate(Weak<UITextViewDelegate> delegate);

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // UIKeyInput: "\n" is the return key.
    bool hasText() const override { return storage_.length() > 0; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // Scrolls the least distance that shows the lines of `range`.
    void scrollRangeToVisible(NSRange range);
    // The caret's rectangle at the selection, in content coordinates.
    CGRect caretRect() const;

    // Width: `size.width` (0: the view's own); height: what the text needs
    // at that width, insets included.
    CGSize sizeThatFits(CGSize size) const override;

    // A tap starts editing with the insertion point at the tapped character.
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    bool replace(NSRange range, const std::string& text);
    // The text laid out at the view's width, made on demand and kept until
    // the text or the geometry changes.
    const TextLayout& layout() const;
    TextLayout layoutAtWidth(CGFloat width) const;
    CGFloat textHeight(const TextLayout& layout) const;
    void textDidChange();
    void updateContentSize();
    NSAttributes baseAttributes() const;
    // Applies `key` = `value` to the whole text and the typing attributes.
    void applyToAll(const char* key, std::any value);

    NSMutableAttributedString storage_;
    UIFont font_ = UIFont::systemFontOfSize(12);
    UIColor textColor_{0, 0, 0, 1};
    NSTextAlignment textAlignment_ = NSTextAlignment::Natural;
    NSAttributes typingAttributes_;
    bool editable_ = true;
    bool selectable_ = true;
    NSRange selection_{};
    UIEdgeInsets textContainerInset_;
    NSTextContainer textContainer_;
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionType::Default;
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationType::Sentences;
    Ref<UIView> inputView_;
    Ref<UIView> inputAccessoryView_;
    bool editing_ = false;
    mutable std::unique_ptr<TextLayout> layout_;
    mutable CGFloat layoutWidth_ = -1;
    mutable CGFloat layoutPadding_ = -1;
};
