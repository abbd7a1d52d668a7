/*
 * Builds the chat input bar, lays its pieces out by hand and turns button taps into one
 * showing-view value for the delegate. The text input, the hold-to-talk button and the key button
 * share one rectangle, so a change of mode is a change of hidden and selected flags, made before
 * the delegate hears of it. The sizing functions turn the text's measured height into a bar height
 * but do not apply it; once the holder resizes the bar, layoutSubviews places everything again.
 * Drafts copy the input's text and selection out and put them back.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"

#include <algorithm>

#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "ui/Category/UIColorHex.h"

namespace {

constexpr CGFloat kSide = 14;    // outer buttons from the bar's edges
constexpr CGFloat kButton = 30;  // every round button's side
// Measured up from the bar's bottom, so the buttons stay at the foot while the bar grows. At the
// minimum height of 52 they are centred: 52 - 11 - 30 leaves 11 above.
constexpr CGFloat kButtonBottom = 11;
constexpr CGFloat kInputGap = 8;    // text input after the "more" button, and above and below
constexpr CGFloat kButtonGap = 10;  // between the text input and the buttons on its right
// Half the input's height in the lowest bar (52 - 2 * 8 = 36), which gives it fully round ends
// there.
constexpr CGFloat kRound = 18;

void outline(const Ref<UIView>& view) {
    view->layer()->setBorderWidth(1);
    view->layer()->setBorderColor(ColorWithHexString("#E5E5E5").CGColor());
    view->layer()->setCornerRadius(kRound);
}

}  // namespace

Ref<UIButton> KBChatBar::makeButton() {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

// Layout, the button action and the draft methods use the subviews without a null check, so this
// has to run before them.
void KBChatBar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#F9F9F9"));

    topLine_ = alloc<UIView>();
    topLine_->init();
    topLine_->setBackgroundColor(ColorWithHexString("#E5E5E5"));

    voiceButton_ = makeButton();
    voiceButton_->setImage(UIImage::imageNamed("yuyinanniu"), UIControlState::Normal);
    voiceButton_->setImage(UIImage::imageNamed("yuyinanniu"), UIControlState::Selected);

    otherButton_ = makeButton();
    otherButton_->setImage(UIImage::imageNamed("chatmore"), UIControlState::Normal);

    textView_ = alloc<RichTextView>();
    textView_->init();
    textView_->setBackgroundColor(UIColor::whiteColor());
    outline(textView_);
    textView_->setTextContainerInset(UIEdgeInsets{4, 4, 4, 4});
    parser_ = KBChatTextParser::barParser();
    textView_->setTextParser(parser_);
    textView_->setLinePositionModifier(
        RichTextLinePositionModifier::modifierWithFixedLineHeight(kLineHeight));
    textView_->setFont(UIFont::systemFontOfSize(16));
    textView_->setReturnKeyType(UIReturnKeyType::Send);
    textView_->setAutocapitalizationType(UITextAutocapitalizationType::None);
    textView_->setAutocorrectionType(UITextAutocorrectionType::No);
    textView_->setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::None);

    faceButton_ = makeButton();
    faceButton_->setImage(UIImage::imageNamed("chatexpression"), UIControlState::Normal);
    faceButton_->setImage(UIImage::imageNamed("jianpan"), UIControlState::Selected);

    // Has neither title nor picture: it is a clear, outlined area that takes taps where the text
    // input stands.
    keyButton_ = makeButton();
    outline(keyButton_);
    keyButton_->setHidden(true);

    voiceRecordButton_ = makeButton();
    voiceRecordButton_->setBackgroundColor(UIColor::whiteColor());
    outline(voiceRecordButton_);
    voiceRecordButton_->setTitle(std::string(kRecordTitle), UIControlState::Normal);
    voiceRecordButton_->setTitleColor(ColorWithHexString("#999999"), UIControlState::Normal);
    voiceRecordButton_->setHidden(true);

    // Later views lie above earlier ones. The key and hold-to-talk buttons come after the text
    // input because they share its frame and must cover it.
    for (const Ref<UIView>& view :
         {topLine_, Ref<UIView>(voiceButton_), Ref<UIView>(otherButton_), Ref<UIView>(textView_),
          Ref<UIView>(faceButton_), Ref<UIView>(keyButton_), Ref<UIView>(voiceRecordButton_)})
        addSubview(view);

    // shared_from_this needs a shared pointer that already owns the bar, so this cannot move into
    // a constructor. The hold-to-talk button is not in the loop below, as handleButtonAction has
    // no branch for it.
    const auto self = std::static_pointer_cast<KBChatBar>(shared_from_this());
    for (const Ref<UIButton>& button : {voiceButton_, otherButton_, faceButton_, keyButton_})
        button->addTarget(self, &KBChatBar::handleButtonAction, UIControlEvents::TouchUpInside);
    setNeedsLayout();
}

const Ref<RichTextView>& KBChatBar::textView() {
    return textView_;
}
const Ref<UIButton>& KBChatBar::otherButton() {
    return otherButton_;
}
const Ref<UIButton>& KBChatBar::faceButton() {
    return faceButton_;
}
const Ref<UIButton>& KBChatBar::voiceButton() {
    return voiceButton_;
}
const Ref<UIButton>& KBChatBar::voiceRecordButton() {
    return voiceRecordButton_;
}
const Ref<UIButton>& KBChatBar::keyButton() {
    return keyButton_;
}
const Ref<UIView>& KBChatBar::topLine() {
    return topLine_;
}

void KBChatBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    const CGFloat buttonY = size.height - kButtonBottom - kButton;
    topLine_->setFrame(CGRectMake(0, 0, size.width, 1));
    otherButton_->setFrame(CGRectMake(kSide, buttonY, kButton, kButton));
    // What is left between the "more" button and the emoji button.
    const CGFloat inputX = kSide + kButton + kInputGap;
    // For a bar 375 wide the input starts at 52 and gets 375 - 52 - 10 - 30 - 10 - 30 - 14 = 229.
    // The emoji button then starts at 291 and the voice button at 331, ending 14 from the edge.
    // Below a width of 146 the input is held at zero instead of going negative.
    const CGFloat inputWidth = std::max<CGFloat>(
        0, size.width - inputX - kButtonGap - kButton - kButtonGap - kButton - kSide);
    const CGRect input = CGRectMake(inputX, kInputGap, inputWidth,
                                    std::max<CGFloat>(0, size.height - 2 * kInputGap));
    textView_->setFrame(input);
    voiceRecordButton_->setFrame(input);
    keyButton_->setFrame(input);
    faceButton_->setFrame(CGRectMake(CGRectGetMaxX(input) + kButtonGap, buttonY, kButton, kButton));
    voiceButton_->setFrame(
        CGRectMake(CGRectGetMaxX(faceButton_->frame()) + kButtonGap, buttonY, kButton, kButton));
}

void KBChatBar::resetButtonState() {
    voiceButton_->setSelected(false);
    otherButton_->setSelected(false);
    faceButton_->setSelected(false);
}

void KBChatBar::handleButtonAction(UIButton* sender) {
    if (!sender) return;
    // Read before the reset, which clears the sender's own flag too. A second tap on a selected
    // emoji button thus finds true, deselects it and reports the keyboard.
    const bool wasSelected = sender->isSelected();
    resetButtonState();
    sender->setSelected(!wasSelected);
    const bool on = sender->isSelected();

    KBChatShowingView showing = KBChatShowingView::Keyboard;
    if (sender == voiceButton_.get()) {
        voiceRecordButton_->setHidden(!on);
        textView_->setHidden(on);
        showing = on ? KBChatShowingView::Voice : KBChatShowingView::Keyboard;
    } else if (sender == faceButton_.get()) {
        voiceRecordButton_->setHidden(true);
        textView_->setHidden(false);
        showing = on ? KBChatShowingView::Expression : KBChatShowingView::Keyboard;
    } else if (sender == otherButton_.get()) {
        voiceRecordButton_->setHidden(true);
        textView_->setHidden(on);
        keyButton_->setHidden(!on);
        showing = on ? KBChatShowingView::Other : KBChatShowingView::Keyboard;
    } else if (sender == keyButton_.get()) {
        // The key button leads to the keyboard whatever its selected flag says, so `on` is not
        // looked at and `showing` keeps its first value.
        voiceRecordButton_->setHidden(true);
        textView_->setHidden(false);
        keyButton_->setHidden(true);
    } else {
        // A further button given this action needs a branch of its own, or the delegate is not
        // told of its taps.
        return;
    }
    // Comes last, so a delegate that looks at the bar finds the new flags in place.
    if (auto d = delegate()) d->chatBarShowingViewDidChanged(static_cast<uint64_t>(showing));
}

void KBChatBar::prepareForEditing(RichTextView& textView) {
    textView.setTextContainerInset(UIEdgeInsets{4, 4, 4, 4});
    textView.setContentInset(UIEdgeInsets{2, 0, 4, 0});
    // The insets are set first so that the measuring is done with the ones used while editing.
    const CGFloat height = heightForTextHeight(textView.sizeThatFits(textView.bounds().size).height);
    textView.setScrollEnabled(scrollsAtHeight(height));
}

CGFloat KBChatBar::heightForTextHeight(CGFloat fittingHeight) {
    // A fitted height of 28 gives 44, raised to 52; 60 gives 76; 150 gives 166, cut to 117. The
    // bar stops growing at a fitted height of 101.
    return std::max(kMinHeight, std::min(kMaxHeight, fittingHeight + 2 * kInputGap));
}

CGFloat KBChatBar::bottomOffsetForKeyboard(CGFloat keyboardHeight, CGFloat bottomSafeInset) {
    // The keyboard's height replaces the safe inset and is not added to it: with an inset of 34, a
    // keyboard of 336 gives 336, while one of exactly 69 gives 34.
    return keyboardHeight > kKeyboardThreshold ? keyboardHeight : bottomSafeInset;
}

CGFloat KBChatBar::fittingHeight() {
    // This is the width of the last layout, so after a change of the bar's width the layout must
    // run before this is asked.
    const CGFloat width = textView_->bounds().size.width;
    return heightForTextHeight(textView_->sizeThatFits(CGSizeMake(width, 0)).height);
}

KBChatBarDraft KBChatBar::draft() {
    return KBChatBarDraft{textView_->attributedText(), textView_->selectedRange()};
}

void KBChatBar::restoreDraft(const KBChatBarDraft& draft) {
    textView_->setAttributedText(draft.text);
    // Measured on what the view holds after the text is set, not on the draft, so the selection is
    // fitted to the text really there. With 6 units, a selection at 5 of length 3 shrinks to
    // length 1, and one at 8 becomes a caret at 6. Testing the location first keeps the unsigned
    // subtraction below from wrapping.
    const uint64_t length = textView_->attributedText().length();
    NSRange selection = draft.selectedRange;
    if (selection.location > length) selection = NSMakeRange(length, 0);
    selection.length = std::min<uint64_t>(selection.length, length - selection.location);
    textView_->setSelectedRange(selection);
}

bool KBChatBar::restoreDraftIfEmpty(const KBChatBarDraft& draft) {
    // An empty draft also returns false, so true means that text was really put back.
    if (textView_->hasText() || draft.empty()) return false;
    restoreDraft(draft);
    return true;
}
