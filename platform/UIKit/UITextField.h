#pragma once
// A one-line editable text control. It becomes the first responder when
// tapped (if its delegate lets it), takes typing through UIKeyInput and
// reports each typed or deleted character to its delegate before applying
// it: shouldChangeCharactersInRange (a UTF-16 range and the replacement),
// then the change, then the EditingChanged event, then
// UITextFieldTextDidChangeNotification with the field as its object.
// Setting the text from code reports nothing. Return asks
// textFieldShouldReturn and sends EditingDidEndOnExit; the field itself
// never holds a line break. Marked (IME) text is not modelled: typing
// commits text. Every mutator belongs to the main thread.
#include <optional>
#include <string>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSParagraphStyle.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UITextInputTraits.h"

class UITextField;

inline constexpr const char* UITextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

enum class UITextBorderStyle : int64_t { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

// When an overlay view (clear button, left or right view) shows.
enum class UITextFieldViewMode : int64_t {
    Never = 0,
    WhileEditing = 1,
    UnlessEditing = 2,
    Always = 3,
};

// Optional answers return std::nullopt when the delegate does not answer
// (the field then goes ahead); notifications default to doing nothing.
class UITextFieldDelegate {
  public:
    virtual ~UITextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(UITextField& textField) {
        return std::nullopt;
    }
    virtual void textFieldDidBeginEditing(UITextField& textField) {}
    virtual std::optional<bool> textFieldShouldEndEditing(UITextField& textField) {
        return std::nullopt;
    }
    virtual void textFieldDidEndEditing(UITextField& textField) {}
    // `range` counts UTF-16 units of the current text; `string` is UTF-8
    // (empty for a deletion).
    virtual std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                              const std::string& string) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldReturn(UITextField& textField) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(UITextField& textField) {
        return std::nullopt;
    }
};

class UITextField : public UIControl, public UIKeyInput {
    PF_CLASS(UITextField, UIControl, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UITextField() = default;
    void initWithFrame(CGRect frame) override;

    // Setting the text sends no event and no notification; the insertion
    // point moves to its end.
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);

    bool isSecureTextEntry() const { return secureTextEntry_; }
    void setSecureTextEntry(bool secure);
    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) {
        if (PF_REQUIRE_MAIN("UITextField.setKeyboardType")) return;
        keyboardType_ = type;
    }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) {
        if (PF_REQUIRE_MAIN("UITextField.setReturnKeyType")) return;
        returnKeyType_ = type;
    }
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type) {
        if (PF_REQUIRE_MAIN("UITextField.setAutocorrectionType")) return;
        autocorrectionType_ = type;
    }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) {
        if (PF_REQUIRE_MAIN("UITextField.setAutocapitalizationType")) return;
        autocapitalizationType_ = type;
    }
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode) {
        if (PF_REQUIRE_MAIN("UITextField.setClearButtonMode")) return;
        clearButtonMode_ = mode;
    }

    // Views at the left and right ends of the field, shown per their mode;
    // the text keeps clear of them.
    const Ref<UIView>& leftView() const { return leftView_; }
    void setLeftView(Ref<UIView> view);
    UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(UITextFieldViewMode mode);
    const Ref<UIView>& rightView() const { return rightView_; }
    void setRightView(Ref<UIView> view);
    UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(UITextFieldViewMode mode);

    Ref<UIView> inputView() const override { return inputView_; }
    void setInputView(Ref<UIView> view);
    Ref<UIView> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(Ref<UIView> view);

    bool isEditing() const { return editing_; }
    // The selection in UTF-16 units while editing (an empty range is the
    // insertion point); empty when the field is not editing.
    std::optional<NSRange> selectedTextRange() const;
    void setSelectedTextRange(NSRange range);

    Ref<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<UITextFieldDelegate> delegate);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // UIKeyInput: "\n" is the return key.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // A tap that ends inside the field starts editing.
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

    // The rectangle the text (and the placeholder) takes: the bounds less
    // the border's margin and the shown overlay views.
    virtual CGRect textRectForBounds(CGRect bounds) const;
    virtual CGRect placeholderRectForBounds(CGRect bounds) const;
    // The caret's rectangle in the bounds while editing.
    CGRect caretRect() const;
    // The text as drawn: the text itself, or a dot per character when secure.
    std::string displayedText() const;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    // Asks the delegate, applies, reports. False when refused.
    bool replace(NSRange range, const std::string& string);
    bool overlayShown(const Ref<UIView>& view, UITextFieldViewMode mode) const;
    // What is drawn for the text before the UTF-16 `index`.
    std::string shownBefore(uint64_t index) const;
    // Where the drawn text starts in the text rectangle (left of it when
    // scrolled) and where the caret lies within the drawn text.
    struct LineGeometry {
        CGFloat start = 0;
        CGFloat caret = 0;
    };
    LineGeometry lineGeometry(CGRect textRect) const;
    void drawBorder(CGRect bounds);

    std::string text_;
    std::string placeholder_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_{0, 0, 0, 1};
    NSTextAlignment textAlignment_ = NSTextAlignment::Natural;
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    bool secureTextEntry_ = false;
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionType::Default;
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationType::Sentences;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    Ref<UIView> leftView_;
    Ref<UIView> rightView_;
    UITextFieldViewMode leftViewMode_ = UITextFieldViewMode::Never;
    UITextFieldViewMode rightViewMode_ = UITextFieldViewMode::Never;
    Ref<UIView> inputView_;
    Ref<UIView> inputAccessoryView_;
    Weak<UITextFieldDelegate> delegate_;
    NSRange selection_{};
    bool editing_ = false;
};
