/*
 * Holds an attributed text, a selection and a cached layout, and works out the content size, the
 * caret and the drawn lines from them. A change of text, font, colour, alignment or inset ends in
 * textDidChange, which drops the layout, measures again and asks for a redraw. Typed input goes
 * through replace, where the delegate can refuse it; the setters called from code skip that
 * question. Layout coordinates leave out the container inset, so code that goes between the view
 * and the layout adds or subtracts it.
 */
#include "UIKit/UITextView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreText/TextLayout.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextEditing.h"
#include "UIKit/UITouch.h"

// Expands to a bare return, so it fits void methods; the focus methods below return bool and test
// PF_REQUIRE_MAIN themselves.
#define PF_TEXTVIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

// Rounds up to a whole device pixel: at scale 2, 10.2 becomes 20.4, then 21, then 10.5. The small
// subtraction keeps rounding noise just above a whole pixel from costing one more.
CGFloat ceilToPixel(CGFloat value) {
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    return std::ceil(value * scale - 1e-6) / scale;
}

}  // namespace

UITextView::UITextView()
    : textContainerInset_(UIEdgeInsetsMake(platform::uikit::kTextViewInsetTopBottom, 0,
                                           platform::uikit::kTextViewInsetTopBottom, 0)) {
    textContainer_.lineFragmentPadding = platform::uikit::kTextViewLineFragmentPadding;
    // Text typed before a setter has run takes its font, colour and alignment from here.
    typingAttributes_ = baseAttributes();
}

UITextView::~UITextView() = default;

void UITextView::initWithFrame(CGRect frame) {
    UIScrollView::initWithFrame(frame);
    // The wrapping depends on the width, so a new size has to redraw the lines rather than stretch
    // the old picture.
    setContentMode(UIViewContentMode::Redraw);
    updateContentSize();
}

NSAttributes UITextView::baseAttributes() const {
    NSParagraphStyle style;
    style.alignment = textAlignment_;
    return NSAttributes{{NSFontAttributeName, font_},
                        {NSForegroundColorAttributeName, textColor_},
                        {NSParagraphStyleAttributeName, style}};
}

// ---- Content ----

void UITextView::setText(const std::string& text) {
    PF_TEXTVIEW_MUTATOR("UITextView.setText");
    // The typing attributes are left alone, so a style given to setTypingAttributes still applies
    // to what is typed after this text.
    storage_ = NSMutableAttributedString(text, baseAttributes());
    selection_ = NSMakeRange(storage_.length(), 0);
    textDidChange();
}

void UITextView::setAttributedText(const NSAttributedString& text) {
    PF_TEXTVIEW_MUTATOR("UITextView.setAttributedText");
    // The view's own font and colour stay as they were; the layout keeps using them as its
    // defaults, and the caret line its font.
    storage_ = NSMutableAttributedString(text);
    selection_ = NSMakeRange(storage_.length(), 0);
    textDidChange();
}

void UITextView::applyToAll(const char* key, std::any value) {
    // The storage is served before the move below gives the value away. An empty text has no range
    // to mark and picks the value up later through the typing attributes.
    if (storage_.length() > 0) storage_.addAttribute(key, value, NSMakeRange(0, storage_.length()));
    typingAttributes_[key] = std::move(value);
    textDidChange();
}

void UITextView::setFont(const UIFont& font) {
    PF_TEXTVIEW_MUTATOR("UITextView.setFont");
    // Set before applyToAll, which measures the text again with font_ as the layout's default and
    // as the height of an empty caret line.
    font_ = font;
    applyToAll(NSFontAttributeName, font);
}

void UITextView::setTextColor(const UIColor& color) {
    PF_TEXTVIEW_MUTATOR("UITextView.setTextColor");
    textColor_ = color;
    applyToAll(NSForegroundColorAttributeName, color);
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    PF_TEXTVIEW_MUTATOR("UITextView.setTextAlignment");
    textAlignment_ = alignment;
    // A fresh style carries just the alignment, so it replaces the other paragraph settings the
    // text had.
    NSParagraphStyle style;
    style.alignment = alignment;
    applyToAll(NSParagraphStyleAttributeName, style);
}

void UITextView::setTypingAttributes(NSAttributes attributes) {
    PF_TEXTVIEW_MUTATOR("UITextView.setTypingAttributes");
    typingAttributes_ = std::move(attributes);
}

void UITextView::setEditable(bool editable) {
    PF_TEXTVIEW_MUTATOR("UITextView.setEditable");
    editable_ = editable;
    // The delegate may refuse to end editing. Typing stops all the same, because insertText and
    // deleteBackward test editable_.
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::setSelectedRange(NSRange range) {
    PF_TEXTVIEW_MUTATOR("UITextView.setSelectedRange");
    selection_ = platform::detail::clampRange(range, storage_.length());
    setNeedsDisplay();
}

void UITextView::setTextContainerInset(UIEdgeInsets inset) {
    PF_TEXTVIEW_MUTATOR("UITextView.setTextContainerInset");
    textContainerInset_ = inset;
    // The cached layout is checked against width and padding but not against the inset, so it has
    // to be dropped here.
    textDidChange();
}

void UITextView::setInputView(Ref<UIView> view) {
    PF_TEXTVIEW_MUTATOR("UITextView.setInputView");
    inputView_ = std::move(view);
}

void UITextView::setInputAccessoryView(Ref<UIView> view) {
    PF_TEXTVIEW_MUTATOR("UITextView.setInputAccessoryView");
    inputAccessoryView_ = std::move(view);
}

Ref<UITextViewDelegate> UITextView::delegate() const {
    // The scroll view stores the one delegate for both roles. The cast gives null when that object
    // is not a text view delegate.
    return std::dynamic_pointer_cast<UITextViewDelegate>(UIScrollView::delegate());
}

void UITextView::setDelegate(Weak<UITextViewDelegate> delegate) {
    UIScrollView::setDelegate(Weak<UIScrollViewDelegate>(delegate));
}

// ---- Layout ----

TextLayout UITextView::layoutAtWidth(CGFloat width) const {
    TextLayoutOptions options;
    const CGFloat inner =
        std::max<CGFloat>(0, width - textContainerInset_.left - textContainerInset_.right);
    // With no width left inside the insets, as before the view has a frame, the text is laid out
    // unwrapped instead of at width 0.
    options.size = CGSizeMake(inner > 0 ? inner : CGFLOAT_MAX, CGFLOAT_MAX);
    options.options = NSStringDrawingUsesLineFragmentOrigin;
    options.lineFragmentPadding = textContainer_.lineFragmentPadding;
    options.lineBreakMode = NSLineBreakMode::ByWordWrapping;
    options.defaultFont = font_;
    options.defaultColor = textColor_;
    return TextLayout(storage_, options);
}

const TextLayout& UITextView::layout() const {
    const CGFloat width = bounds().size.width;
    // A changed padding has no setter to report it, so it is compared here along with the width.
    // The returned reference holds until the text changes or a later call finds another width or
    // padding.
    if (!layout_ || layoutWidth_ != width || layoutPadding_ != textContainer_.lineFragmentPadding) {
        layout_ = std::make_unique<TextLayout>(layoutAtWidth(width));
        layoutWidth_ = width;
        layoutPadding_ = textContainer_.lineFragmentPadding;
    }
    return *layout_;
}

CGFloat UITextView::textHeight(const TextLayout& layout) const {
    // An empty text, or one ending in a line break, still shows the line
    // the caret stands on, as high as a line of the view's font (the engine
    // measures an empty last line in its own default font).
    const std::string s = storage_.string();
    const bool caretLine = s.empty() || s.back() == '\n';
    const auto& lines = layout.lines();
    if (!caretLine) return lines.empty() ? 0 : layout.usedSize().height;
    if (lines.empty()) return font_.lineHeight();
    const TextLayout::Line& last = lines.back();
    // Here the layout did include the empty last line. With a 14-point font, "a\n" has that line
    // at y 14, which gives 14 + 14 = 28.
    if (last.range.location == storage_.length() && last.range.location > 0)
        return last.rect.origin.y + std::max(last.rect.size.height, font_.lineHeight());
    // Here the layout stopped at the line break. The same "a\n" has one line from 0 to 14, and
    // adding the caret line gives 28 again.
    return last.rect.origin.y + last.rect.size.height + font_.lineHeight();
}

CGSize UITextView::sizeThatFits(CGSize size) const {
    // A width of zero or less, or one at or above kTextUnlimited, falls back to the view's own.
    // The width chosen is returned as it is, even when the text is narrower.
    const CGFloat width =
        size.width > 0 && size.width < kTextUnlimited ? size.width : bounds().size.width;
    // At the view's own width the layout the view keeps answers.
    const CGFloat height =
        width == bounds().size.width ? textHeight(layout()) : textHeight(layoutAtWidth(width));
    return CGSizeMake(width,
                      ceilToPixel(height + textContainerInset_.top + textContainerInset_.bottom));
}

void UITextView::updateContentSize() {
    const CGFloat height =
        ceilToPixel(textHeight(layout()) + textContainerInset_.top + textContainerInset_.bottom);
    // The content is as wide as the view, so a long text grows downwards.
    setContentSize(CGSizeMake(bounds().size.width, height));
}

void UITextView::textDidChange() {
    // Must come first: updateContentSize measures through layout(), which would otherwise answer
    // with the old text's lines.
    layout_.reset();
    updateContentSize();
    setNeedsDisplay();
}

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // The width may have changed the wrapping.
    if (layoutWidth_ != bounds().size.width ||
        layoutPadding_ != textContainer_.lineFragmentPadding) {
        // Measuring also stores the new width and padding, so the next layout pass finds them
        // equal and does nothing more.
        updateContentSize();
        setNeedsDisplay();
    }
}

CGRect UITextView::caretRect() const {
    const TextLayout& l = layout();
    // Guards against a selection that lies beyond the end of the text.
    const uint64_t loc = std::min(selection_.location, storage_.length());
    const CGFloat left = textContainerInset_.left + textContainer_.lineFragmentPadding;
    const CGFloat top = textContainerInset_.top;
    const CGFloat lineHeight = std::ceil(font_.lineHeight());
    const auto& lines = l.lines();
    // The last line starting at or before the caret holds it (a caret at a
    // wrap point stands at the start of the next line).
    const TextLayout::Line* line = nullptr;
    // Relies on the lines being in text order: a later match replaces an earlier one.
    for (const auto& candidate : lines)
        if (candidate.range.location <= loc) line = &candidate;
    if (!line) return CGRectMake(left, top, platform::uikit::kCaretWidth, lineHeight);
    const std::string s = storage_.string();
    // Past a line break the line the caret is on was not laid out.
    if (loc > line->range.max() || (loc == storage_.length() && !s.empty() && s.back() == '\n' &&
                                    line->range.location < loc)) {
        // The caret goes directly under the last line found, at the left edge and with the height
        // of the view's font.
        return CGRectMake(left, top + line->rect.origin.y + line->rect.size.height,
                          platform::uikit::kCaretWidth, lineHeight);
    }
    CGFloat x = line->rect.origin.x + textContainerInset_.left;
    // The caret stands at the right edge of what precedes it on the line. For a line starting at
    // 10 and a caret at 13, the rectangles of units 10 to 12 are measured and the furthest right
    // edge wins.
    if (loc > line->range.location) {
        for (const CGRect& r :
             l.rectsForRange(NSMakeRange(line->range.location, loc - line->range.location)))
            x = std::max(x, textContainerInset_.left + r.origin.x + r.size.width);
    } else {
        // At the start of a line nothing precedes the caret, and it must not stand inside the
        // padding.
        x = std::max(x, left);
    }
    return CGRectMake(x, top + line->rect.origin.y, platform::uikit::kCaretWidth,
                      line->rect.size.height);
}

void UITextView::scrollRangeToVisible(NSRange range) {
    PF_TEXTVIEW_MUTATOR("UITextView.scrollRangeToVisible");
    range = platform::detail::clampRange(range, storage_.length());
    CGRect target;
    const auto rects = layout().rectsForRange(range);
    if (rects.empty()) {
        // An empty range has no rectangles, so the selection is lent to caretRect for a moment and
        // put back. Writing the field directly avoids a redraw.
        const NSRange saved = selection_;
        selection_ = NSMakeRange(range.location, 0);
        target = caretRect();
        selection_ = saved;
    } else {
        // Joins the lines of the range into one vertical span; the horizontal position plays no
        // part.
        CGFloat minY = rects.front().origin.y, maxY = minY;
        for (const CGRect& r : rects) {
            minY = std::min(minY, r.origin.y);
            maxY = std::max(maxY, r.origin.y + r.size.height);
        }
        target = CGRectMake(0, textContainerInset_.top + minY, 0, maxY - minY);
    }
    const CGRect b = bounds();
    const UIEdgeInsets inset = contentInset();
    // The bounds origin is the current scroll offset. With 100 to 300 visible, a target from 290
    // to 320 moves the offset to 320 - 200 = 120, while one starting at 80 moves it to 80.
    CGFloat y = b.origin.y;
    if (target.origin.y < y)
        y = target.origin.y;
    else if (target.origin.y + target.size.height > y + b.size.height)
        y = target.origin.y + target.size.height - b.size.height;
    // Within the scrollable range.
    const CGFloat maxOffset =
        std::max(-inset.top, contentSize().height + inset.bottom - b.size.height);
    // For a text shorter than the view, maxOffset was raised to -inset.top, since std::clamp needs
    // its lower bound not to exceed the upper one.
    y = std::clamp(y, -inset.top, maxOffset);
    if (y != b.origin.y) setContentOffset(CGPointMake(b.origin.x, y));
}

// ---- Focus ----

bool UITextView::canBecomeFirstResponder() const {
    return editable_;
}

bool UITextView::becomeFirstResponder() {
    if (PF_REQUIRE_MAIN("UITextView.becomeFirstResponder")) return false;
    // A view that already has focus succeeds without asking the delegate again; touchesEnded
    // relies on this for later taps.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // An empty optional does not equal false, so a delegate that gives no answer lets editing
    // begin.
    if (auto d = delegate(); d && d->textViewShouldBeginEditing(*this) == false) return false;
    return UIScrollView::becomeFirstResponder();
}

bool UITextView::resignFirstResponder() {
    if (PF_REQUIRE_MAIN("UITextView.resignFirstResponder")) return false;
    if (!isFirstResponder()) return UIScrollView::resignFirstResponder();
    // A forced resignation skips the question, so the delegate cannot hold on to the keyboard
    // then.
    if (auto d = delegate();
        d && !isResignationForced() && d->textViewShouldEndEditing(*this) == false)
        return false;
    return UIScrollView::resignFirstResponder();
}

void UITextView::didBecomeFirstResponder() {
    // Set before the delegate is told, so isEditing() is already true inside its call.
    editing_ = true;
    setNeedsDisplay();
    // Keeps the view alive if the delegate lets go of it before the notification is posted.
    auto self = std::static_pointer_cast<UITextView>(shared_from_this());
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextViewTextDidBeginEditingNotification, Ref<NSObject>(self));
}

void UITextView::didResignFirstResponder() {
    // Cleared first, so the delegate sees editing as over and the next drawing leaves the caret
    // out.
    editing_ = false;
    setNeedsDisplay();
    auto self = std::static_pointer_cast<UITextView>(shared_from_this());
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextViewTextDidEndEditingNotification, Ref<NSObject>(self));
}

void UITextView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    if (touches.empty() || !editable_) return;
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    const CGPoint p = touches.front()->locationInView(self);
    // A finger lifted outside the view does not start editing. When editing is already under way,
    // the tap just moves the caret.
    if (!pointInside(p, event) || !becomeFirstResponder()) return;
    // The caret goes to the nearest character boundary under the finger.
    const CGPoint inText =
        CGPointMake(p.x - textContainerInset_.left, p.y - textContainerInset_.top);
    const uint64_t index = layout().insertionIndexAtPoint(inText);
    if (index == NSNotFound) return;
    const NSRange tapped = NSMakeRange(std::min<uint64_t>(index, storage_.length()), 0);
    // A tap where the caret already stands is not reported as a change.
    if (tapped == selection_) return;
    selection_ = tapped;
    // Unlike setSelectedRange, a tap tells the delegate.
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    setNeedsDisplay();
}

// ---- Typing ----

bool UITextView::replace(NSRange range, const std::string& text) {
    // Kept alive through the delegate's calls.
    auto self = std::static_pointer_cast<UITextView>(shared_from_this());
    // Asked before anything is touched: a refusal leaves text and selection as they were and sends
    // no reports.
    if (auto d = delegate(); d && d->shouldChangeTextInRange(*this, range, text) == false)
        return false;
    storage_.replaceCharactersInRange(range, NSAttributedString(text, typingAttributes_));
    // Counted in UTF-16 units, not bytes: replacing {2, 3} with "ab" puts the caret at 4.
    selection_ = NSMakeRange(range.location + utf16Length(text), 0);
    textDidChange();
    // The delegate is held weakly, so it is fetched anew for each call in case the one before
    // released it.
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    if (auto d = delegate()) d->textViewDidChange(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidChangeNotification,
                                                                Ref<NSObject>(self));
    return true;
}

void UITextView::insertText(const std::string& text) {
    PF_TEXTVIEW_MUTATOR("UITextView.insertText");
    // An empty string does not delete the selection; that is the work of deleteBackward.
    if (text.empty() || !editable_) return;
    replace(platform::detail::clampRange(selection_, storage_.length()), text);
}

void UITextView::deleteBackward() {
    PF_TEXTVIEW_MUTATOR("UITextView.deleteBackward");
    if (!editable_) return;
    NSRange range = platform::detail::clampRange(selection_, storage_.length());
    // With nothing selected, the range is taken from the text just before the caret.
    if (range.length == 0)
        range = platform::detail::rangeDeletedBackwardFrom(storage_.string(), range.location);
    // At the start of the text there is nothing to delete, and the delegate is not asked.
    if (range.length == 0) return;
    replace(range, std::string());
}

// ---- Drawing ----

void UITextView::drawRect(CGRect rect) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    if (storage_.length() > 0) {
        const TextLayout& l = layout();
        // The layout knows nothing of the inset, so its origin is moved by it here.
        context->withCairo([&](cairo_t* cr) {
            l.draw(cr, CGPointMake(textContainerInset_.left, textContainerInset_.top));
        });
    }
    // Drawn after the text so that it lies on top, and also when the text is empty.
    if (editing_) {
        tintColor().setFill();
        UIBezierPath::bezierPathWithRect(caretRect())->fill();
    }
}
