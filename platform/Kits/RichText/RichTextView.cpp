/*
 * Keeps one attributed string and one selection, and derives layout, content size and caret from
 * them. Each change of the content edits the string, places the selection, runs the parser and
 * then calls textDidChange, which drops the cached layout, measures again and asks for a redraw;
 * parsing has to come before that, since it may change the characters. Measuring, hit testing,
 * scrolling and drawing share the layout that textLayout builds on demand. Setters take this path
 * without the typing callbacks, while typed input goes through replace, which asks the delegate
 * first and reports afterwards. Keyboard changes touch only the bottom inset and the scroll
 * offset.
 */
#include "Kits/RichText/RichTextView.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreText/TextLayout.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextEditing.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

// Leaves the calling method when PF_REQUIRE_MAIN yields true. The bare return fits void methods
// only, so the focus methods, which return bool, write the check out themselves.
#define PF_RICHVIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

// Rounds up to whole device pixels: at scale 2, 10.2 becomes 20.4, then 21, then 10.5. The small
// subtraction keeps floating-point noise just above a whole pixel from adding another one.
CGFloat ceilToPixel(CGFloat value) {
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    return std::ceil(value * scale - 1e-6) / scale;
}

}  // namespace

RichTextView::RichTextView() {
    // The font and colour already hold their member defaults when the constructor body runs, so
    // they can be read here.
    typingAttributes_ = baseAttributes();
}

RichTextView::~RichTextView() = default;

void RichTextView::initWithFrame(CGRect frame) {
    UIScrollView::initWithFrame(frame);
    setContentMode(UIViewContentMode::Redraw);
    updateContentSize();
    // The keyboard's frame decides how much of the view it covers.
    Weak<RichTextView> weak = std::static_pointer_cast<RichTextView>(shared_from_this());
    for (const char* name : {UIKeyboardDidChangeFrameNotification, UIKeyboardDidHideNotification}) {
        // The closure holds the view weakly: the view keeps the tokens, and a strong reference
        // here would let the observer prolong the view's life.
        keyboardTokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [weak](const NSNotification&) {
                if (auto self = weak.lock()) self->keyboardChanged();
            }));
    }
}

NSAttributes RichTextView::baseAttributes() const {
    return NSAttributes{{NSFontAttributeName, font_}, {NSForegroundColorAttributeName, textColor_}};
}

// ---- Content ----

void RichTextView::setText(const std::string& text) {
    PF_RICHVIEW_MUTATOR("RichTextView.setText");
    storage_ = NSMutableAttributedString(text, baseAttributes());
    selection_ = NSMakeRange(storage_.length(), 0);
    parse();
    textDidChange();
}

void RichTextView::setAttributedText(const NSAttributedString& text) {
    PF_RICHVIEW_MUTATOR("RichTextView.setAttributedText");
    storage_ = NSMutableAttributedString(text);
    selection_ = NSMakeRange(storage_.length(), 0);
    parse();
    textDidChange();
}

// Runs the parser on the stored text and takes over the selection it moved. It does not drop the
// layout, so every caller follows it with textDidChange.
void RichTextView::parse() {
    if (!parser_ || storage_.length() == 0) return;
    NSRange selection = selection_;
    parser_->parseText(storage_, &selection);
    // The parser may shorten the text, so the range it hands back is fitted to the new length
    // before anything indexes with it.
    selection_ = platform::detail::clampRange(selection, storage_.length());
}

// Overwrites one attribute on the whole text, including values that came in with
// setAttributedText, and sets it for later typing. The value is copied into the storage first
// because the next use moves it away.
void RichTextView::applyToAll(const char* key, std::any value) {
    if (storage_.length() > 0) storage_.addAttribute(key, value, NSMakeRange(0, storage_.length()));
    typingAttributes_[key] = std::move(value);
    textDidChange();
}

void RichTextView::setFont(const UIFont& font) {
    PF_RICHVIEW_MUTATOR("RichTextView.setFont");
    // Set before applyToAll, whose new measurement already reads font_ for the default font and
    // the height of an empty line.
    font_ = font;
    applyToAll(NSFontAttributeName, font);
}

void RichTextView::setTextColor(const UIColor& color) {
    PF_RICHVIEW_MUTATOR("RichTextView.setTextColor");
    textColor_ = color;
    applyToAll(NSForegroundColorAttributeName, color);
}

void RichTextView::setTypingAttributes(NSAttributes attributes) {
    PF_RICHVIEW_MUTATOR("RichTextView.setTypingAttributes");
    typingAttributes_ = std::move(attributes);
}

void RichTextView::setPlaceholderText(std::string text) {
    PF_RICHVIEW_MUTATOR("RichTextView.setPlaceholderText");
    placeholderText_ = std::move(text);
    setNeedsDisplay();
}

void RichTextView::setPlaceholderFont(const UIFont& font) {
    PF_RICHVIEW_MUTATOR("RichTextView.setPlaceholderFont");
    placeholderFont_ = font;
    setNeedsDisplay();
}

void RichTextView::setPlaceholderTextColor(const UIColor& color) {
    PF_RICHVIEW_MUTATOR("RichTextView.setPlaceholderTextColor");
    placeholderTextColor_ = color;
    setNeedsDisplay();
}

void RichTextView::setTextParser(std::shared_ptr<RichTextParser> parser) {
    PF_RICHVIEW_MUTATOR("RichTextView.setTextParser");
    parser_ = std::move(parser);
    // With a null parser this does nothing, and the text stays as the previous parser left it.
    parse();
    textDidChange();
}

void RichTextView::setLinePositionModifier(Ref<RichTextLinePositionModifier> modifier) {
    PF_RICHVIEW_MUTATOR("RichTextView.setLinePositionModifier");
    // The view is not told when the height of this same modifier changes later; passing it in
    // again lays the text out anew.
    modifier_ = std::move(modifier);
    textDidChange();
}

void RichTextView::setTextContainerInset(UIEdgeInsets inset) {
    PF_RICHVIEW_MUTATOR("RichTextView.setTextContainerInset");
    textContainerInset_ = inset;
    textDidChange();
}

void RichTextView::setSelectedRange(NSRange range) {
    PF_RICHVIEW_MUTATOR("RichTextView.setSelectedRange");
    // Clamped to the current text, so set the text first and the selection second. The delegate is
    // not called from here.
    selection_ = platform::detail::clampRange(range, storage_.length());
    setNeedsDisplay();
}

void RichTextView::setEditable(bool editable) {
    PF_RICHVIEW_MUTATOR("RichTextView.setEditable");
    editable_ = editable;
    // Goes through resignFirstResponder, so the delegate is asked whether editing may end, unless
    // the resignation is forced.
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void RichTextView::setReturnKeyType(UIReturnKeyType type) {
    PF_RICHVIEW_MUTATOR("RichTextView.setReturnKeyType");
    returnKeyType_ = type;
}

void RichTextView::setAutocorrectionType(UITextAutocorrectionType type) {
    PF_RICHVIEW_MUTATOR("RichTextView.setAutocorrectionType");
    autocorrectionType_ = type;
}

void RichTextView::setAutocapitalizationType(UITextAutocapitalizationType type) {
    PF_RICHVIEW_MUTATOR("RichTextView.setAutocapitalizationType");
    autocapitalizationType_ = type;
}

void RichTextView::setInputView(Ref<UIView> view) {
    PF_RICHVIEW_MUTATOR("RichTextView.setInputView");
    inputView_ = std::move(view);
}

void RichTextView::setInputAccessoryView(Ref<UIView> view) {
    PF_RICHVIEW_MUTATOR("RichTextView.setInputAccessoryView");
    inputAccessoryView_ = std::move(view);
}

void RichTextView::setExtraAccessoryViewHeight(CGFloat height) {
    PF_RICHVIEW_MUTATOR("RichTextView.setExtraAccessoryViewHeight");
    // A negative height counts as 0. The covered area is worked out again at once, without waiting
    // for the keyboard to move.
    extraAccessoryViewHeight_ = std::max<CGFloat>(0, height);
    keyboardChanged();
}

Ref<RichTextViewDelegate> RichTextView::delegate() const {
    // Yields null when the scroll view's delegate is gone or is not a RichTextViewDelegate, so
    // callers test the result before each use.
    return std::dynamic_pointer_cast<RichTextViewDelegate>(UIScrollView::delegate());
}

void RichTextView::setDelegate(Weak<RichTextViewDelegate> delegate) {
    UIScrollView::setDelegate(Weak<UIScrollViewDelegate>(delegate));
}

// ---- Layout ----

Ref<RichTextLayout> RichTextView::layoutAtWidth(CGFloat width) const {
    RichTextContainer c;
    // A width of 0 or less means no limit, so a view without a size yet does not wrap its text at
    // zero width.
    c.size = CGSizeMake(width > 0 ? width : CGFLOAT_MAX, CGFLOAT_MAX);
    c.insets = textContainerInset_;
    c.lineBreakMode = NSLineBreakMode::ByWordWrapping;
    c.linePositionModifier = modifier_;
    c.defaultFont = font_;
    c.defaultColor = textColor_;
    return RichTextLayout::layoutWithContainer(c, storage_);
}

// Returns the cached layout and rebuilds it only when it was dropped or the width differs. The
// reference does not outlast the next textDidChange or change of width, so don't hold on to it
// across either.
const RichTextLayout& RichTextView::textLayout() const {
    const CGFloat width = bounds().size.width;
    if (!layout_ || layoutWidth_ != width) {
        layout_ = layoutAtWidth(width);
        layoutWidth_ = width;
    }
    return *layout_;
}

// Height of a line that has no characters to measure: the modifier's fixed height when it is
// positive, otherwise the font's own.
CGFloat RichTextView::emptyLineHeight() const {
    return modifier_ && modifier_->fixedLineHeight() > 0 ? modifier_->fixedLineHeight()
                                                         : font_.lineHeight();
}

CGFloat RichTextView::textHeight(const RichTextLayout& layout) const {
    // An empty text, or one ending in a line break, still shows the line the
    // caret stands on.
    const std::string s = storage_.string();
    const bool caretLine = s.empty() || s.back() == '\n';
    const auto& lines = layout.lines();
    const CGFloat top = textContainerInset_.top;
    // Line rectangles include the top inset. It is taken off here because sizeThatFits adds both
    // vertical insets itself.
    if (!caretLine) return lines.empty() ? 0 : CGRectGetMaxY(layout.textBoundingRect()) - top;
    if (lines.empty()) return emptyLineHeight();
    const RichTextLine& last = lines.back();
    // A last line that starts at the end of the text is the empty line after the break, already
    // laid out, so it must not be counted twice.
    if (last.range.location == storage_.length() && last.range.location > 0)
        return CGRectGetMaxY(last.rect) - top;
    // For "ab\n" with a fixed height of 20 and a top inset of 6, a single laid-out line ends at
    // 26, which gives 26 - 6 + 20 = 40.
    return CGRectGetMaxY(last.rect) - top + emptyLineHeight();
}

CGSize RichTextView::sizeThatFits(CGSize size) const {
    // A width of 0 or an unlimited one falls back to the view's own width, which lets the next
    // step reuse the cached layout. Other widths get a temporary layout and leave the cache alone.
    const CGFloat width =
        size.width > 0 && size.width < kTextUnlimited ? size.width : bounds().size.width;
    const CGFloat height =
        width == bounds().size.width ? textHeight(textLayout()) : textHeight(*layoutAtWidth(width));
    return CGSizeMake(width,
                      ceilToPixel(height + textContainerInset_.top + textContainerInset_.bottom));
}

// Measuring at the view's own width also fills the layout cache and records layoutWidth_, the
// value layoutSubviews compares with.
void RichTextView::updateContentSize() {
    setContentSize(CGSizeMake(bounds().size.width, sizeThatFits(CGSizeZero).height));
}

void RichTextView::textDidChange() {
    // layoutWidth_ keeps its value, so the empty pointer alone is what forces textLayout to build
    // again. The drop must come before the measuring, or the old text would be measured.
    layout_.reset();
    updateContentSize();
    setNeedsDisplay();
}

void RichTextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // Only a new width changes the line breaks; passes caused by scrolling or a new height skip
    // the measuring.
    if (layoutWidth_ != bounds().size.width) {
        updateContentSize();
        setNeedsDisplay();
    }
}

CGRect RichTextView::caretRect() const {
    const RichTextLayout& l = textLayout();
    const uint64_t loc = std::min(selection_.location, storage_.length());
    const CGFloat left = textContainerInset_.left;
    const CGFloat top = textContainerInset_.top;
    const CGFloat lineHeight = std::ceil(emptyLineHeight());
    const auto& lines = l.lines();
    // The last line starting at or before the caret holds it (a caret at a
    // wrap point stands at the start of the next line).
    const RichTextLine* line = nullptr;
    for (const auto& candidate : lines)
        if (candidate.range.location <= loc) line = &candidate;
    // No line was laid out, as with an empty text, so the caret stands at the top left inside the
    // insets.
    if (!line) return CGRectMake(left, top, platform::uikit::kCaretWidth, lineHeight);
    const std::string s = storage_.string();
    // Past a line break the caret's line was not laid out.
    if (loc > line->range.max() || (loc == storage_.length() && !s.empty() && s.back() == '\n' &&
                                    line->range.location < loc)) {
        // With "ab\n" and the caret at 3, the last line starts at 0 and the text ends in a break,
        // so the caret goes to the left edge just below that line.
        return CGRectMake(left, CGRectGetMaxY(line->rect), platform::uikit::kCaretWidth,
                          lineHeight);
    }
    // At the start of a line the caret takes the line's left edge. Further in, it takes the
    // rightmost edge of the characters between the line's start and the caret.
    CGFloat x = line->rect.origin.x;
    if (loc > line->range.location) {
        for (const CGRect& r :
             l.rectsForRange(NSMakeRange(line->range.location, loc - line->range.location)))
            x = std::max(x, CGRectGetMaxX(r));
    }
    return CGRectMake(x, line->rect.origin.y, platform::uikit::kCaretWidth, line->rect.size.height);
}

void RichTextView::scrollRangeToVisible(NSRange range) {
    PF_RICHVIEW_MUTATOR("RichTextView.scrollRangeToVisible");
    range = platform::detail::clampRange(range, storage_.length());
    CGRect target;
    const auto rects = textLayout().rectsForRange(range);
    if (rects.empty()) {
        // An empty range has no rectangles, so caretRect is borrowed by moving the selection for a
        // moment. It is put back before anything else runs, and the delegate hears nothing of it.
        const NSRange saved = selection_;
        selection_ = NSMakeRange(range.location, 0);
        target = caretRect();
        selection_ = saved;
    } else {
        // Only the vertical extent counts: the rectangles are merged from the highest top to the
        // lowest bottom, and the horizontal offset stays as it is.
        CGFloat minY = rects.front().origin.y, maxY = minY;
        for (const CGRect& r : rects) {
            minY = std::min(minY, r.origin.y);
            maxY = std::max(maxY, CGRectGetMaxY(r));
        }
        target = CGRectMake(0, minY, 0, maxY - minY);
    }
    const CGRect b = bounds();
    const UIEdgeInsets inset = contentInset();
    // What the keyboard covers at the bottom is not visible.
    const CGFloat visible = std::max<CGFloat>(0, b.size.height - keyboardInset_);
    // Moves only if the target sticks out. With offset 0, a height of 100 and 40 covered, 60 is
    // visible; a target ending at 90 gives an offset of 30.
    CGFloat y = b.origin.y;
    if (target.origin.y < y)
        y = target.origin.y;
    else if (CGRectGetMaxY(target) > y + visible)
        y = CGRectGetMaxY(target) - visible;
    // The bottom inset already contains the covered height, so the last line can scroll clear of
    // the keyboard. The outer max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const CGFloat maxOffset =
        std::max(-inset.top, contentSize().height + inset.bottom - b.size.height);
    y = std::clamp(y, -inset.top, maxOffset);
    if (y != b.origin.y) setContentOffset(CGPointMake(b.origin.x, y));
}

// ---- Keyboard ----

void RichTextView::keyboardChanged() {
    auto& keyboard = platform::Keyboard::current();
    auto win = window();
    // Without focus, a visible keyboard or a window nothing is covered on this view's account, so
    // what was added earlier is taken off.
    if (!isFirstResponder() || !keyboard.isVisible() || !win) {
        setKeyboardInset(0);
        return;
    }
    // The keyboard's frame is in screen coordinates, as the window's is.
    CGRect covered = keyboard.frame();
    // Raises the top edge and lets the bottom stay where it is.
    covered.origin.y -= extraAccessoryViewHeight_;
    covered.size.height += extraAccessoryViewHeight_;
    const CGRect frameInWindow = convertRectToView(bounds(), std::static_pointer_cast<UIView>(win));
    const CGFloat bottomOnScreen = CGRectGetMaxY(frameInWindow) + win->frame().origin.y;
    // A view ending at 800 on screen, with the keyboard's top at 500 and 50 extra, is covered by
    // 800 - 450 = 350. A view that ends above the keyboard gives 0.
    setKeyboardInset(std::max<CGFloat>(0, bottomOnScreen - covered.origin.y));
    // Comes after the inset is set, because the scrolling reads both the covered height and the
    // enlarged content inset.
    if (keyboardInset_ > 0) scrollRangeToVisible(selection_);
}

void RichTextView::setKeyboardInset(CGFloat inset) {
    if (inset == keyboardInset_) return;
    UIEdgeInsets insets = contentInset();
    // Replaces only the keyboard's own share, so an inset set by others survives: 10 becomes 360
    // when 350 is covered and returns to 10 afterwards. The old share must be read before
    // keyboardInset_ is overwritten.
    insets.bottom = std::max<CGFloat>(0, insets.bottom - keyboardInset_ + inset);
    keyboardInset_ = inset;
    setContentInset(insets);
}

// ---- Focus ----

bool RichTextView::canBecomeFirstResponder() const {
    return editable_;
}

bool RichTextView::becomeFirstResponder() {
    if (PF_REQUIRE_MAIN("RichTextView.becomeFirstResponder")) return false;
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Comparing with false lets an unanswered std::nullopt through; only an explicit false
    // refuses.
    if (auto d = delegate(); d && d->textViewShouldBeginEditing(*this) == false) return false;
    return UIScrollView::becomeFirstResponder();
}

bool RichTextView::resignFirstResponder() {
    if (PF_REQUIRE_MAIN("RichTextView.resignFirstResponder")) return false;
    if (!isFirstResponder()) return UIScrollView::resignFirstResponder();
    // A forced resignation does not ask the delegate, so it cannot be refused here.
    if (auto d = delegate();
        d && !isResignationForced() && d->textViewShouldEndEditing(*this) == false)
        return false;
    return UIScrollView::resignFirstResponder();
}

void RichTextView::didBecomeFirstResponder() {
    editing_ = true;
    setNeedsDisplay();
    // Holds the view through the delegate's call, which may release the last outside reference,
    // and then serves as the notification's sender.
    auto self = std::static_pointer_cast<RichTextView>(shared_from_this());
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        RichTextViewTextDidBeginEditingNotification, Ref<NSObject>(self));
}

void RichTextView::didResignFirstResponder() {
    editing_ = false;
    // Takes the inset off right away instead of waiting for the keyboard's own notification, so
    // the delegate already finds it gone.
    setKeyboardInset(0);
    setNeedsDisplay();
    auto self = std::static_pointer_cast<RichTextView>(shared_from_this());
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        RichTextViewTextDidEndEditingNotification, Ref<NSObject>(self));
}

void RichTextView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    if (touches.empty() || !editable_) return;
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    const CGPoint p = touches.front()->locationInView(self);
    // A touch that ends outside the view, or a refused start of editing, leaves the selection
    // alone. A view that already has focus passes at once.
    if (!pointInside(p, event) || !becomeFirstResponder()) return;
    uint64_t index = textLayout().characterIndexAtPoint(p);
    if (index == NSNotFound) return;
    // The nearer edge of the tapped character.
    const auto rects = textLayout().rectsForRange(NSMakeRange(index, 1));
    // A tap right of a character's middle puts the caret behind it.
    if (!rects.empty() && p.x > CGRectGetMidX(rects.front())) ++index;
    index = std::min<uint64_t>(index, storage_.length());
    // A caret never stands inside a binding: it goes behind it.
    NSRange bound;
    // Looks at the character before the caret. With a binding at {3, 4}, a caret at 5 moves to 7,
    // while 3, in front of it, and 7, behind it, stay.
    if (index > 0 && RichTextBindingAtIndex(storage_, index - 1, &bound) && index < bound.max())
        index = bound.max();
    const NSRange tapped = NSMakeRange(index, 0);
    // A tap that leaves the caret where it was is not reported as a change of selection.
    if (tapped == selection_) return;
    selection_ = tapped;
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    setNeedsDisplay();
}

// ---- Typing ----

bool RichTextView::replace(NSRange range, const std::string& text) {
    // Kept alive through the delegate's calls.
    auto self = std::static_pointer_cast<RichTextView>(shared_from_this());
    // Asked before anything changes, so a refusal leaves text and selection untouched. The range
    // must lie within the text; both callers see to that.
    if (auto d = delegate(); d && d->shouldChangeTextInRange(*this, range, text) == false)
        return false;
    // Typed text takes exactly the typing attributes: nothing of a
    // neighbouring attachment, highlight or binding spreads into it.
    storage_.replaceCharactersInRange(range, NSAttributedString(text, typingAttributes_));
    // The caret goes behind the new text, counted in UTF-16 units, before the parser runs, so the
    // parser can carry it along. A character outside the basic plane advances it by 2.
    selection_ = NSMakeRange(range.location + utf16Length(text), 0);
    parse();
    textDidChange();
    // Needs the layout and content size that textDidChange has just renewed.
    if (isScrollEnabled()) scrollRangeToVisible(selection_);
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    // The delegate is fetched again for each call, since the call before may have replaced or
    // released it.
    if (auto d = delegate()) d->textViewDidChange(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        RichTextViewTextDidChangeNotification, Ref<NSObject>(self));
    return true;
}

void RichTextView::insertText(const std::string& text) {
    PF_RICHVIEW_MUTATOR("RichTextView.insertText");
    if (text.empty() || !editable_) return;
    // A non-empty selection is replaced by the text; an empty one makes this an insertion at the
    // caret.
    replace(platform::detail::clampRange(selection_, storage_.length()), text);
}

void RichTextView::deleteBackward() {
    PF_RICHVIEW_MUTATOR("RichTextView.deleteBackward");
    if (!editable_) return;
    NSRange range = platform::detail::clampRange(selection_, storage_.length());
    if (range.length == 0 && range.location > 0) {
        NSRange bound;
        // The character before the caret decides, so this also catches a caret standing right
        // behind the binding.
        if (auto binding = RichTextBindingAtIndex(storage_, range.location - 1, &bound)) {
            if (binding->deleteConfirm()) {
                // The first backspace shows what the next one removes.
                selection_ = bound;
                setNeedsDisplay();
                if (auto d = delegate()) d->textViewDidChangeSelection(*this);
                return;
            }
            // Without confirmation the whole bound range goes in one step. After a confirming
            // first press the selection is no longer empty, so the second press skips this block
            // and deletes it.
            range = bound;
        }
    }
    // Plain text before the caret: the helper picks the range, which may be longer than one UTF-16
    // unit.
    if (range.length == 0)
        range = platform::detail::rangeDeletedBackwardFrom(storage_.string(), range.location);
    // With nothing to delete, the delegate is not asked and no change is reported.
    if (range.length == 0) return;
    replace(range, std::string());
}

// ---- Drawing ----

void RichTextView::drawRect(CGRect) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    if (storage_.length() > 0) {
        textLayout().draw(context, CGPointZero);
    } else if (!placeholderText_.empty()) {
        // Laid out like the text, so it stands where typing will start.
        RichTextContainer c = textLayout().container();
        // The copied container keeps the width, insets and line height of the text; only the
        // default font and colour are exchanged.
        c.defaultFont = placeholderFont_;
        c.defaultColor = placeholderTextColor_;
        RichTextLayout::layoutWithContainer(
            c, NSAttributedString(placeholderText_,
                                  {{NSFontAttributeName, placeholderFont_},
                                   {NSForegroundColorAttributeName, placeholderTextColor_}}))
            ->draw(context, CGPointZero);
    }
    // Drawn last, so the caret lies on top of the text or placeholder. With a non-empty selection
    // it stands at the selection's start.
    if (editing_) {
        tintColor().setFill();
        UIBezierPath::bezierPathWithRect(caretRect())->fill();
    }
}
