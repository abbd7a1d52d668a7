#pragma once
// A scrolling, editable rich-text view: typing goes in through UIKeyInput at
// the selection and the parser runs over the whole text after every change,
// carrying the selection along (an emoji code typed in becomes one inline
// image and the caret stands after it). The delegate hears what a
// UITextViewDelegate hears, in the same order: shouldChangeTextInRange
// first, then the change and the parser, then textViewDidChangeSelection
// and textViewDidChange, then RichTextViewTextDidChangeNotification. A
// backspace inside or right behind a binding removes the bound range whole.
//
// While it is first responder and the keyboard (its top raised by
// extraAccessoryViewHeight, for panels shown as input views) covers the
// view, the covered height is added to the bottom content inset and taken
// off again when the keyboard goes. Every mutator belongs to the main thread.
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "Kits/RichText/RichTextLayout.h"
#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "Kits/RichText/RichTextParser.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextInputTraits.h"

class RichTextView;

inline constexpr const char* RichTextViewTextDidBeginEditingNotification =
    "RichTextViewTextDidBeginEditingNotification";
inline constexpr const char* RichTextViewTextDidChangeNotification =
    "RichTextViewTextDidChangeNotification";
inline constexpr const char* RichTextViewTextDidEndEditingNotification =
    "RichTextViewTextDidEndEditingNotification";

// Optional answers return std::nullopt when the delegate does not answer
// (the view then goes ahead); notifications default to doing nothing.
class RichTextViewDelegate : public UIScrollViewDelegate {
  public:
    virtual std::optional<bool> textViewShouldBeginEditing(RichTextView& textView) {
        return std::nullopt;
    }
    virtual void textViewDidBeginEditing(RichTextView& textView) {}
    virtual std::optional<bool> textViewShouldEndEditing(RichTextView& textView) {
        return std::nullopt;
    }
    virtual void textViewDidEndEditing(RichTextView& textView) {}
    // `range` counts UTF-16 units of the current text; `text` is UTF-8
    // (empty for a deletion, "\n" for return).
    virtual std::optional<bool> shouldChangeTextInRange(RichTextView& textView, NSRange range,
                                                        const std::string& text) {
        return std::nullopt;
    }
    virtual void textViewDidChange(RichTextView& textView) {}
    virtual void textViewDidChangeSelection(RichTextView& textView) {}
};

class RichTextView : public UIScrollView, public UIKeyInput {
    PF_CLASS(RichTextView, UIScrollView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    RichTextView();
    ~RichTextView() override;
    void initWithFrame(CGRect frame) override;

    // Setting either runs the parser and reports nothing to the delegate;
    // the caret moves to the end. Plain text takes the view's font and colour.
    std::string text() const { return storage_.string(); }
    void setText(const std::string& text);
    const NSAttributedString& attributedText() const { return storage_; }
    void setAttributedText(const NSAttributedString& text);

    // Each applies to the whole text and to what is typed next.
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    const NSAttributes& typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(NSAttributes attributes);

    // Shown while the text is empty.
    const std::string& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::string text);
    const UIFont& placeholderFont() const { return placeholderFont_; }
    void setPlaceholderFont(const UIFont& font);
    const UIColor& placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(const UIColor& color);

    const std::shared_ptr<RichTextParser>& textParser() const { return parser_; }
    // Runs the new parser over the current text at once.
    void setTextParser(std::shared_ptr<RichTextParser> parser);
    Ref<RichTextLinePositionModifier> linePositionModifier() const { return modifier_; }
    void setLinePositionModifier(Ref<RichTextLinePositionModifier> modifier);

    UIEdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(UIEdgeInsets inset);

    // UTF-16 units; an empty range is the insertion point.
    NSRange selectedRange() const { return selection_; }
    void setSelectedRange(NSRange range);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type);
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type);
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type);

    Ref<UIView> inputView() const override { return inputView_; }
    void setInputView(Ref<UIView> view);
    Ref<UIView> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(Ref<UIView> view);
    // Height above the keyboard also counted as covering the view.
    CGFloat extraAccessoryViewHeight() const { return extraAccessoryViewHeight_; }
    void setExtraAccessoryViewHeight(CGFloat height);

    // Also the scroll view's delegate.
    Ref<RichTextViewDelegate> delegate() const;
    void setDelegate(Weak<RichTextViewDelegate> delegate);

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    bool hasText() const override { return storage_.length() > 0; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // Scrolls the least distance that shows the lines of `range` above
    // whatever the keyboard covers.
    void scrollRangeToVisible(NSRange range);
    // The caret's rectangle at the selection, in content coordinates.
    CGRect caretRect() const;
    // The text laid out at the view's width.
    const RichTextLayout& textLayout() const;

    // Width: `size.width` (0: the view's own); height: what the text needs
    // at that width, insets included.
    CGSize sizeThatFits(CGSize size) const override;

    // A tap starts editing with the caret at the tapped character (behind a
    // binding when that character is inside one).
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    bool replace(NSRange range, const std::string& text);
    Ref<RichTextLayout> layoutAtWidth(CGFloat width) const;
    CGFloat textHeight(const RichTextLayout& layout) const;
    CGFloat emptyLineHeight() const;
    void parse();
    void textDidChange();
    void updateContentSize();
    NSAttributes baseAttributes() const;
    void applyToAll(const char* key, std::any value);
    void keyboardChanged();
    void setKeyboardInset(CGFloat inset);

    NSMutableAttributedString storage_;
    UIFont font_ = UIFont::systemFontOfSize(12);
    UIColor textColor_{0, 0, 0, 1};
    NSAttributes typingAttributes_;
    std::string placeholderText_;
    UIFont placeholderFont_ = UIFont::systemFontOfSize(12);
    UIColor placeholderTextColor_{0.7, 0.7, 0.7, 1};
    std::shared_ptr<RichTextParser> parser_;
    Ref<RichTextLinePositionModifier> modifier_;
    UIEdgeInsets textContainerInset_{6, 4, 6, 4};
    NSRange selection_{};
    bool editable_ = true;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionType::Default;
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationType::Sentences;
    Ref<UIView> inputView_;
    Ref<UIView> inputAccessoryView_;
    CGFloat extraAccessoryViewHeight_ = 0;
    // What the keyboard adds to the bottom content inset now.
    CGFloat keyboardInset_ = 0;
    bool editing_ = false;
    std::vector<NotificationToken> keyboardTokens_;
    mutable Ref<RichTextLayout> layout_;
    mutable CGFloat layoutWidth_ = -1;
};
