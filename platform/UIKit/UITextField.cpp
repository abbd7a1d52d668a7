/*
 * Edits and draws a single line of text held as UTF-8, with the selection counted in UTF-16 units.
 * Gaining focus sets editing_, which then decides whether the caret shows, which overlay views
 * appear and whether long text scrolls. Typing and backspace both derive a range from the
 * selection and go through replace, where an edit is put to the delegate, applied and reported;
 * setText bypasses that path. For drawing, textRectForBounds gives the free area and lineGeometry
 * places text and caret in it, and both drawRect and caretRect rely on that result so the two
 * agree.
 */
#include "UIKit/UITextField.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreText/TextLayout.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITextEditing.h"
#include "UIKit/UITouch.h"

// Leaves the calling method when the check yields true, so it must come before any state is
// touched. The bare return fits void methods only; those returning bool write the check out.
#define PF_FIELD_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

NSAttributes attributesOf(const UIFont& font, const UIColor& color) {
    return NSAttributes{{NSFontAttributeName, font}, {NSForegroundColorAttributeName, color}};
}

// One line, never wrapped: a field scrolls its text rather than breaking it.
TextLayout oneLine(const std::string& text, const UIFont& font, const UIColor& color) {
    TextLayoutOptions options;
    options.options = 0;
    options.numberOfLines = 1;
    options.lineBreakMode = NSLineBreakMode::ByClipping;
    options.defaultFont = font;
    options.defaultColor = color;
    return TextLayout(text, attributesOf(font, color), options);
}

// Measures with the same one-line layout that drawRect draws with, so caret offsets match the
// drawn glyphs. The colour is arbitrary because it does not affect the width.
CGFloat widthOf(const std::string& text, const UIFont& font) {
    if (text.empty()) return 0;
    return oneLine(text, font, UIColor(0, 0, 0, 1)).usedSize().width;
}

}  // namespace

// Border, alignment and the right overlay depend on the size, so a resize must redraw rather than
// stretch the old picture. The view is not opaque because most of its area may stay unpainted, as
// with border style None.
void UITextField::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setContentMode(UIViewContentMode::Redraw);
    setOpaque(false);
}

// ---- Content and traits ----

void UITextField::setText(std::string text) {
    PF_FIELD_MUTATOR("UITextField.setText");
    text_ = std::move(text);
    const uint64_t end = utf16Length(text_);
    // The old selection may lie past the end of the new text, so it is replaced by a caret at the
    // end, counted in UTF-16 units rather than bytes.
    selection_ = NSMakeRange(end, 0);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string placeholder) {
    PF_FIELD_MUTATOR("UITextField.setPlaceholder");
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void UITextField::setFont(const UIFont& font) {
    PF_FIELD_MUTATOR("UITextField.setFont");
    font_ = font;
    setNeedsDisplay();
}

void UITextField::setTextColor(const UIColor& color) {
    PF_FIELD_MUTATOR("UITextField.setTextColor");
    textColor_ = color;
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    PF_FIELD_MUTATOR("UITextField.setTextAlignment");
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    PF_FIELD_MUTATOR("UITextField.setBorderStyle");
    borderStyle_ = style;
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    PF_FIELD_MUTATOR("UITextField.setSecureTextEntry");
    secureTextEntry_ = secure;
    setNeedsDisplay();
}

void UITextField::setLeftView(Ref<UIView> view) {
    PF_FIELD_MUTATOR("UITextField.setLeftView");
    // Removed only if it is still a child of this field: a view that has since been moved to
    // another parent stays there.
    if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
    PF_FIELD_MUTATOR("UITextField.setLeftViewMode");
    leftViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setRightView(Ref<UIView> view) {
    PF_FIELD_MUTATOR("UITextField.setRightView");
    if (rightView_ && rightView_->superview().get() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
    PF_FIELD_MUTATOR("UITextField.setRightViewMode");
    rightViewMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setInputView(Ref<UIView> view) {
    PF_FIELD_MUTATOR("UITextField.setInputView");
    inputView_ = std::move(view);
}

void UITextField::setInputAccessoryView(Ref<UIView> view) {
    PF_FIELD_MUTATOR("UITextField.setInputAccessoryView");
    inputAccessoryView_ = std::move(view);
}

void UITextField::setDelegate(Weak<UITextFieldDelegate> delegate) {
    PF_FIELD_MUTATOR("UITextField.setDelegate");
    delegate_ = std::move(delegate);
}

// selection_ keeps its value after editing ends, so editing_ and not the range tells whether there
// is a selection to report.
std::optional<NSRange> UITextField::selectedTextRange() const {
    if (!editing_) return std::nullopt;
    return selection_;
}

void UITextField::setSelectedTextRange(NSRange range) {
    PF_FIELD_MUTATOR("UITextField.setSelectedTextRange");
    // A range past the end shrinks to fit: for "hello", location 10 with length 3 becomes location
    // 5 with length 0. A range set before editing starts does not last, since
    // didBecomeFirstResponder puts the caret at the end.
    selection_ = platform::detail::clampRange(range, utf16Length(text_));
    setNeedsDisplay();
}

// ---- Focus ----

bool UITextField::canBecomeFirstResponder() const {
    return isEnabled();
}

bool UITextField::becomeFirstResponder() {
    if (PF_REQUIRE_MAIN("UITextField.becomeFirstResponder")) return false;
    // A field that already has focus answers true here, so the delegate is not asked a second
    // time.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Comparing an optional with false is true only for an explicit no; an unanswered question
    // (std::nullopt) lets editing begin.
    if (auto d = delegate(); d && d->textFieldShouldBeginEditing(*this) == false) return false;
    return UIControl::becomeFirstResponder();
}

bool UITextField::resignFirstResponder() {
    if (PF_REQUIRE_MAIN("UITextField.resignFirstResponder")) return false;
    if (!isFirstResponder()) return UIControl::resignFirstResponder();
    // A forced resignation is tested before the delegate call, so the delegate is then not asked
    // at all and cannot hold on to the focus.
    if (auto d = delegate();
        d && !isResignationForced() && d->textFieldShouldEndEditing(*this) == false)
        return false;
    return UIControl::resignFirstResponder();
}

void UITextField::didBecomeFirstResponder() {
    // State is updated before any callback, so a delegate or target that queries the field already
    // sees it editing with the caret at the end.
    editing_ = true;
    selection_ = NSMakeRange(utf16Length(text_), 0);
    // Overlays in the WhileEditing and UnlessEditing modes swap when editing_ changes, which moves
    // the text rectangle too; hence both a layout and a redraw.
    setNeedsLayout();
    setNeedsDisplay();
    // Holds a reference until the notification is posted, since the delegate or a target may drop
    // the last other one. shared_from_this needs the field to be owned by a shared pointer.
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEvents::EditingDidBegin);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextFieldTextDidBeginEditingNotification, Ref<NSObject>(self));
}

void UITextField::didResignFirstResponder() {
    // Cleared before the callbacks, so they see the field as no longer editing. The redraw drops
    // the caret and shows text wider than the field from its beginning again.
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEvents::EditingDidEnd);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextFieldTextDidEndEditingNotification, Ref<NSObject>(self));
}

void UITextField::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // Read before the base class handles the touch, because that call may change the tracking
    // state.
    const bool wasTracking = isTracking();
    UIControl::touchesEnded(touches, event);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    const CGPoint p =
        touches.front()->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    if (pointInside(p, event)) becomeFirstResponder();
}

// ---- Typing ----

bool UITextField::replace(NSRange range, const std::string& string) {
    // Kept alive through the delegate's and the targets' calls.
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    // A refusal leaves text and selection as they were and sends no event or notification.
    if (auto d = delegate(); d && d->shouldChangeCharactersInRange(*this, range, string) == false)
        return false;
    text_ = platform::detail::replacingUTF16Range(text_, range, string);
    // The caret lands just after the inserted text: replacing location 1, length 1 of "abc" with
    // "xy" gives "axyc" and a caret at 3. A deletion passes an empty string, so the caret stays at
    // the start of the range.
    selection_ = NSMakeRange(range.location + utf16Length(string), 0);
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEvents::EditingChanged);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextFieldTextDidChangeNotification, Ref<NSObject>(self));
    return true;
}

void UITextField::insertText(const std::string& text) {
    PF_FIELD_MUTATOR("UITextField.insertText");
    if (text.empty()) return;
    // Only a string that is exactly one line feed counts as the return key. It leaves the text
    // unchanged, and focus is not given up here.
    if (text == "\n") {
        auto self = std::static_pointer_cast<UITextField>(shared_from_this());
        if (auto d = delegate(); d && d->textFieldShouldReturn(*this) == false) return;
        sendActionsForControlEvents(UIControlEvents::EditingDidEndOnExit);
        return;
    }
    // A non-empty selection is overwritten by the typed text; an empty one makes this a plain
    // insertion at the caret.
    const NSRange range = platform::detail::clampRange(selection_, utf16Length(text_));
    replace(range, text);
}

void UITextField::deleteBackward() {
    PF_FIELD_MUTATOR("UITextField.deleteBackward");
    NSRange range = platform::detail::clampRange(selection_, utf16Length(text_));
    // A selection is deleted as it stands; only a bare caret is widened to the character before
    // it. With "e" plus a combining accent and the caret at 2, the range becomes location 0,
    // length 2, so both units go together.
    if (range.length == 0)
        range = platform::detail::rangeDeletedBackwardFrom(text_, range.location);
    // At the start of the text there is nothing to remove, so the delegate is not asked and no
    // change is reported.
    if (range.length == 0) return;
    replace(range, std::string());
}

// ---- Geometry ----

bool UITextField::overlayShown(const Ref<UIView>& view, UITextFieldViewMode mode) const {
    // Callers read the view's frame once this returns true, so a null view must give false
    // whatever the mode.
    if (!view) return false;
    switch (mode) {
        case UITextFieldViewMode::Never:
            return false;
        case UITextFieldViewMode::WhileEditing:
            return editing_;
        case UITextFieldViewMode::UnlessEditing:
            return !editing_;
        case UITextFieldViewMode::Always:
            return true;
    }
    return false;
}

CGRect UITextField::textRectForBounds(CGRect bounds) const {
    CGFloat inset = 0;
    if (borderStyle_ == UITextBorderStyle::RoundedRect)
        inset = platform::uikit::kRoundedRectTextInset;
    else if (borderStyle_ != UITextBorderStyle::None)
        inset = platform::uikit::kLineBorderTextInset;
    CGRect r = CGRectMake(bounds.origin.x + inset, bounds.origin.y,
                          std::max<CGFloat>(0, bounds.size.width - 2 * inset), bounds.size.height);
    // An overlay takes the place of the border margin instead of adding to it. With bounds 200
    // wide, an inset of 8 and a left view 30 wide, the text starts at 30 and is 200 - 8 - 30 = 162
    // wide. A right view 40 wide then ends it at 160, leaving 130.
    if (overlayShown(leftView_, leftViewMode_)) {
        const CGFloat w = std::min(leftView_->frame().size.width, r.size.width);
        r.origin.x = bounds.origin.x + std::max(inset, w);
        r.size.width =
            std::max<CGFloat>(0, bounds.origin.x + bounds.size.width - inset - r.origin.x);
    }
    if (overlayShown(rightView_, rightViewMode_)) {
        const CGFloat right = bounds.origin.x + bounds.size.width - rightView_->frame().size.width;
        r.size.width =
            std::max<CGFloat>(0, std::min(r.origin.x + r.size.width, right) - r.origin.x);
    }
    return r;
}

CGRect UITextField::placeholderRectForBounds(CGRect bounds) const {
    return textRectForBounds(bounds);
}

std::string UITextField::shownBefore(uint64_t index) const {
    if (!secureTextEntry_) return utf16SubstringToIndex(text_, index);
    // One dot per character a person sees as one.
    std::string dots;
    index = std::min(index, utf16Length(text_));
    // Walks back from the index one visible character at a time. For "a" followed by an emoji of
    // two units, the index goes 3, 1, 0 and gives two dots, not three.
    while (index > 0) {
        const NSRange r = platform::detail::rangeDeletedBackwardFrom(text_, index);
        if (r.length == 0) break;
        index = r.location;
        dots += platform::uikit::kSecureTextDot;
    }
    return dots;
}

// Uses the same rule as the caret offset, so the caret stays aligned with the dots of a secure
// field.
std::string UITextField::displayedText() const {
    return shownBefore(utf16Length(text_));
}

UITextField::LineGeometry UITextField::lineGeometry(CGRect textRect) const {
    LineGeometry g;
    const CGFloat fullWidth = widthOf(displayedText(), font_);
    g.caret = widthOf(shownBefore(selection_.location), font_);
    // Alignment applies only while the text fits; alignments other than Center and Right keep
    // start at 0.
    if (fullWidth <= textRect.size.width) {
        if (textAlignment_ == NSTextAlignment::Center)
            g.start = (textRect.size.width - fullWidth) / 2;
        if (textAlignment_ == NSTextAlignment::Right) g.start = textRect.size.width - fullWidth;
    } else if (editing_) {
        // Text wider than the field scrolls so the caret stays in view.
        g.start =
            -std::max<CGFloat>(0, g.caret + platform::uikit::kCaretWidth - textRect.size.width);
    }
    return g;
}

CGRect UITextField::caretRect() const {
    const CGRect r = textRectForBounds(bounds());
    const LineGeometry g = lineGeometry(r);
    const CGFloat lineHeight = std::ceil(font_.lineHeight());
    // Text that just fills the rectangle does not scroll, so a caret at its end would fall
    // outside; it is pulled back inside the right edge. The left edge wins when the rectangle is
    // narrower than the caret.
    const CGFloat x = std::min(r.origin.x + g.start + g.caret,
                               r.origin.x + r.size.width - platform::uikit::kCaretWidth);
    return CGRectMake(std::max(r.origin.x, x),
                      r.origin.y + std::floor((r.size.height - lineHeight) / 2),
                      platform::uikit::kCaretWidth, lineHeight);
}

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    if (leftView_) {
        // Visibility follows editing_ and the mode, so a change to either must request a layout.
        // The view keeps its own size and is centred vertically: 20 high in a field of 44 puts it
        // 12 down.
        leftView_->setHidden(!overlayShown(leftView_, leftViewMode_));
        const CGSize s = leftView_->frame().size;
        leftView_->setFrame(
            CGRectMake(b.origin.x, b.origin.y + (b.size.height - s.height) / 2, s.width, s.height));
    }
    if (rightView_) {
        rightView_->setHidden(!overlayShown(rightView_, rightViewMode_));
        const CGSize s = rightView_->frame().size;
        rightView_->setFrame(CGRectMake(b.origin.x + b.size.width - s.width,
                                        b.origin.y + (b.size.height - s.height) / 2, s.width,
                                        s.height));
    }
}

// ---- Drawing ----

void UITextField::drawBorder(CGRect b) {
    switch (borderStyle_) {
        case UITextBorderStyle::None:
            return;
        case UITextBorderStyle::Line: {
            // A stroke straddles its path, so insetting by half the line width keeps the whole
            // line within the bounds.
            auto path = UIBezierPath::bezierPathWithRect(CGRectInset(b, 0.5, 0.5));
            path->setLineWidth(1);
            UIColor(0, 0, 0, 1).setStroke();
            path->stroke();
            return;
        }
        case UITextBorderStyle::Bezel: {
            auto path = UIBezierPath::bezierPathWithRect(CGRectInset(b, 0.5, 0.5));
            path->setLineWidth(1);
            UIColor::grayColor().setStroke();
            path->stroke();
            // The sunken look: a darker top edge.
            auto top = UIBezierPath::bezierPath();
            top->moveToPoint(CGPointMake(b.origin.x, b.origin.y + 1));
            top->addLineToPoint(CGPointMake(b.origin.x + b.size.width, b.origin.y + 1));
            top->setLineWidth(2);
            UIColor::darkGrayColor().setStroke();
            top->stroke();
            return;
        }
        case UITextBorderStyle::RoundedRect: {
            const CGFloat radius = platform::uikit::kRoundedRectCornerRadius;
            UIColor(1, 1, 1, 1).setFill();
            // The fill comes first; otherwise it would cover the inner half of the border.
            UIBezierPath::bezierPathWithRoundedRect(b, radius)->fill();
            auto path = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 0.25, 0.25), radius);
            path->setLineWidth(0.5);
            platform::uikit::roundedRectBorderColor().setStroke();
            path->stroke();
            return;
        }
    }
}

void UITextField::drawRect(CGRect rect) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    drawBorder(b);
    const CGRect r = textRectForBounds(b);
    const bool empty = text_.empty();
    // The placeholder shows whenever the text is empty, even during editing, and is never turned
    // into dots.
    const std::string shown = empty ? placeholder_ : displayedText();
    if (!shown.empty()) {
        const UIColor color = empty ? platform::uikit::placeholderColor() : textColor_;
        const TextLayout layout = oneLine(shown, font_, color);
        const CGSize used = layout.usedSize();
        // The placeholder lines up as the text would.
        CGFloat x = r.origin.x;
        if (empty) {
            // A placeholder too wide to fit starts at the left edge and is cut off at the right.
            if (used.width < r.size.width && textAlignment_ == NSTextAlignment::Center)
                x += (r.size.width - used.width) / 2;
            if (used.width < r.size.width && textAlignment_ == NSTextAlignment::Right)
                x += r.size.width - used.width;
        } else {
            x += lineGeometry(r).start;
        }
        const CGFloat y = r.origin.y + std::floor((r.size.height - used.height) / 2);
        context->withCairo([&](cairo_t* cr) {
            cairo_save(cr);
            // Scrolled text begins left of the rectangle, so without the clip it would run over
            // the border and the left view. The save and restore pair keeps the clip from
            // affecting the caret drawn afterwards.
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_clip(cr);
            layout.draw(cr, CGPointMake(x, y));
            cairo_restore(cr);
        });
    }
    // Drawn last, so the caret lies on top of the text or placeholder.
    if (editing_) {
        tintColor().setFill();
        UIBezierPath::bezierPathWithRect(caretRect())->fill();
    }
}
