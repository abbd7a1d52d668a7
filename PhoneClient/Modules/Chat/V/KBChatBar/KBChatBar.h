#pragma once
// The input bar at the foot of a chat: from left to right the "more"
// button, the text input, the emoji button and the voice button. In voice
// mode a hold-to-talk button covers the text input; while the "more" panel
// is up a key button covers it (a tap there returns to the keyboard).
//
// The bar is passive: it turns taps on its four buttons into a showing-view
// value for its delegate (1 voice, 2 emoji panel, 3 "more" panel, 4
// keyboard; 0, nothing, is the holder's own). Its holder sets its frame and
// height, moves the text input between the keyboard and the panels, and is
// the text input's delegate. The sizing rules the holders share are here as
// plain functions. Main thread only.
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "Kits/RichText/RichTextView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

class KBChatTextParser;

enum class KBChatShowingView : uint64_t {
    Nothing = 0,
    Voice = 1,
    Expression = 2,
    Other = 3,
    Keyboard = 4,
};

class KBChatBarDelegate {
  public:
    virtual ~KBChatBarDelegate() = default;
    virtual void chatBarShowingViewDidChanged(uint64_t showingView) {}
};

// What the input held: its text with the mention bindings and emoji in it,
// and the selection. A send that does not get through puts it back.
struct KBChatBarDraft {
    NSAttributedString text;
    NSRange selectedRange{0, 0};
    bool empty() const { return text.length() == 0; }
};

class KBChatBar : public UIView {
    PF_CLASS(KBChatBar, UIView)
  public:
    static constexpr CGFloat kMinHeight = 52;
    static constexpr CGFloat kMaxHeight = 117;
    // A keyboard frame this high or lower is not a keyboard (a hardware
    // keyboard's bar): the bar stays at the safe area.
    static constexpr CGFloat kKeyboardThreshold = 69;
    // The emoji and "more" panels: this plus the bottom safe-area inset.
    static constexpr CGFloat kPanelHeight = 215;
    static constexpr CGFloat kLineHeight = 20;
    static constexpr const char* kRecordTitle = "按住 说话";

    // Builds the whole bar (init() too): look, subviews in stacking order,
    // the parser.
    void initWithFrame(CGRect frame) override;

    const Ref<RichTextView>& textView();
    const Ref<UIButton>& otherButton();
    const Ref<UIButton>& faceButton();
    const Ref<UIButton>& voiceButton();
    const Ref<UIButton>& voiceRecordButton();
    const Ref<UIButton>& keyButton();
    const Ref<UIView>& topLine();
    const std::shared_ptr<KBChatTextParser>& parser() const { return parser_; }

    Ref<KBChatBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<KBChatBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& inputText() const { return inputText_; }
    void setInputText(std::string text) { inputText_ = std::move(text); }

    // Deselects the voice, "more" and emoji buttons (not the key button).
    void resetButtonState();
    // The shared action of the four buttons.
    void handleButtonAction(UIButton* sender);

    // ---- Sizing shared by the holders ----
    // The bar height for a text input that needs `fittingHeight`: plus 8
    // above and below, at most 117, at least 52.
    static CGFloat heightForTextHeight(CGFloat fittingHeight);
    // The text input scrolls inside itself only at the largest height.
    static bool scrollsAtHeight(CGFloat barHeight) { return barHeight >= kMaxHeight; }
    // How far above the screen's bottom the bar stands for a keyboard end
    // frame of `keyboardHeight`.
    static CGFloat bottomOffsetForKeyboard(CGFloat keyboardHeight, CGFloat bottomSafeInset);
    // The panels' height on this screen.
    static CGFloat panelHeight(CGFloat bottomSafeInset) { return kPanelHeight + bottomSafeInset; }
    // The bar height the text input's current text asks for at its width.
    CGFloat fittingHeight();
    // Readies the text input as editing begins: its insets, and scrolling
    // inside itself only when its text fills the largest bar.
    static void prepareForEditing(RichTextView& textView);

    // ---- Keeping what was typed ----
    KBChatBarDraft draft();
    // Puts a draft back as it was (text, mentions, emoji, selection).
    void restoreDraft(const KBChatBarDraft& draft);
    // Puts it back only when the input is empty, so nothing typed since is
    // overwritten; true when it did.
    bool restoreDraftIfEmpty(const KBChatBarDraft& draft);

    void layoutSubviews() override;

  private:
    Ref<UIButton> makeButton();

    Ref<RichTextView> textView_;
    Ref<UIButton> otherButton_, faceButton_, voiceButton_, voiceRecordButton_, keyButton_;
    Ref<UIView> topLine_;
    std::shared_ptr<KBChatTextParser> parser_;
    Weak<KBChatBarDelegate> delegate_;
    std::string inputText_;
};
