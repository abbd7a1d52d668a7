/*
 * Draws the standard key panel and turns touches into typing. keys() computes the layout from the
 * bounds, the key set and the shift state each time, and drawing, lookup and hit testing all use
 * it, so what is drawn and what is hit agree. A touch finds its key through keyUnder, setPressed
 * highlights it, and lifting the finger hands it to press. That either edits the first responder
 * through UIKeyInput or changes the panel's own set and shift state, which asks for a redraw.
 */
#include "UIKit/UIKeyboardPanelView.h"

#include <algorithm>
#include <cctype>

#include "CoreText/TextLayout.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UITouch.h"

namespace {

using Key = UIKeyboardPanelView::Key;
using KeyKind = UIKeyboardPanelView::KeyKind;
using KeySet = UIKeyboardPanelView::KeySet;

constexpr CGFloat kTopMargin = 8;
// This gap and kKeyGap are also the reach of a key in keyAt: a touch farther outside than that
// misses it.
constexpr CGFloat kRowGap = 12;
constexpr CGFloat kKeyGap = 6;
constexpr CGFloat kMaxRowHeight = 42;
constexpr CGFloat kCorner = 5;

// The character rows of each set, top down; the third row sits between a
// left key (shift or a switch) and backspace.
struct Rows {
    const char* top;
    const char* middle;
    const char* third;
};
// Each byte becomes one key, so the rows must stay ASCII. Top rows have ten characters to fill the
// width, and the third rows of the other two sets have five, a number keys() divides by.
constexpr Rows kLetters{"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr Rows kNumbers{"1234567890", "-/:;()$&@\"", ".,?!'"};
constexpr Rows kSymbols{"[]{}#%^*+=", "_\\|~<>$&@\"", ".,?!'"};

// A responder that is neither a text field nor a text view gets the default return key, even if it
// takes typing.
UIReturnKeyType returnKeyOfResponder() {
    Ref<UIResponder> r = UIResponder::currentFirstResponder();
    if (auto field = std::dynamic_pointer_cast<UITextField>(r)) return field->returnKeyType();
    if (auto view = std::dynamic_pointer_cast<UITextView>(r)) return view->returnKeyType();
    return UIReturnKeyType::Default;
}

const char* returnTitle(UIReturnKeyType type) {
    switch (type) {
        case UIReturnKeyType::Go:
            return "go";
        case UIReturnKeyType::Join:
            return "join";
        case UIReturnKeyType::Next:
            return "next";
        case UIReturnKeyType::Route:
            return "route";
        case UIReturnKeyType::Google:
        case UIReturnKeyType::Yahoo:
        case UIReturnKeyType::Search:
            return "search";
        case UIReturnKeyType::Send:
            return "send";
        case UIReturnKeyType::Done:
            return "done";
        case UIReturnKeyType::EmergencyCall:
            return "SOS";
        case UIReturnKeyType::Continue:
            return "continue";
        // Default leaves the switch for the plain word below, as would a value outside the listed
        // ones.
        case UIReturnKeyType::Default:
            break;
    }
    return "return";
}

std::string upper(const std::string& s) {
    std::string out = s;
    // toupper is undefined for negative values other than EOF, and char may be signed, hence the
    // cast.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Keys of one row of equal character keys, centred in `width` (or between
// `left` and `right`).
void addCharacters(std::vector<Key>& keys, const char* chars, CGFloat y, CGFloat keyWidth,
                   CGFloat rowHeight, CGFloat left, CGFloat right, bool shifted) {
    const std::string row = chars;
    const CGFloat n = CGFloat(row.size());
    // There is one gap fewer than there are keys. Nine keys of 25.4 take 228.6 + 48 = 276.6, so
    // between 6 and 314 the row starts at 6 + 31.4 / 2 = 21.7.
    const CGFloat used = n * keyWidth + (n - 1) * kKeyGap;
    CGFloat x = left + (right - left - used) / 2;
    for (char c : row) {
        const std::string name(1, c);
        // The capital goes into the key's name, which is both the label drawn and the text
        // inserted.
        keys.push_back({shifted ? upper(name) : name, KeyKind::Character,
                        CGRectMake(x, y, keyWidth, rowHeight)});
        x += keyWidth + kKeyGap;
    }
}

void fillText(const std::string& text, CGFloat size, const UIColor& color, CGRect box) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    // Outside a drawing pass there is no current context, and nothing is drawn.
    if (!context || text.empty()) return;
    TextLayoutOptions options;
    options.defaultFont = UIFont::systemFontOfSize(size);
    options.defaultColor = color;
    TextLayout layout(text, NSAttributes{}, options);
    const CGRect used = layout.usedRect();
    // Centres the laid-out text in the box; subtracting the used rectangle's own x cancels any
    // offset the layout gave the line.
    const CGPoint origin =
        CGPointMake(box.origin.x + (box.size.width - used.size.width) / 2 - used.origin.x,
                    box.origin.y + (box.size.height - used.size.height) / 2);
    context->withCairo([&](cairo_t* cr) { layout.draw(cr, origin); });
}

// An upward arrow outline (shift), filled when shifted.
void drawShift(CGRect box, bool on, const UIColor& color) {
    // The arrow has a fixed size, 18 wide and 17 high, around the key's centre; it does not scale
    // with the key.
    const CGFloat cx = CGRectGetMidX(box), cy = CGRectGetMidY(box);
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint(CGPointMake(cx, cy - 9));
    p->addLineToPoint(CGPointMake(cx + 9, cy + 1));
    p->addLineToPoint(CGPointMake(cx + 4, cy + 1));
    p->addLineToPoint(CGPointMake(cx + 4, cy + 8));
    p->addLineToPoint(CGPointMake(cx - 4, cy + 8));
    p->addLineToPoint(CGPointMake(cx - 4, cy + 1));
    p->addLineToPoint(CGPointMake(cx - 9, cy + 1));
    p->closePath();
    p->setLineWidth(1.5);
    color.setFill();
    color.setStroke();
    if (on) p->fill();
    p->stroke();
}

// A tag pointing left with a cross in it (backspace).
void drawDelete(CGRect box, const UIColor& color) {
    const CGFloat cx = CGRectGetMidX(box), cy = CGRectGetMidY(box);
    auto p = UIBezierPath::bezierPath();
    p->moveToPoint(CGPointMake(cx - 12, cy));
    p->addLineToPoint(CGPointMake(cx - 5, cy - 7));
    p->addLineToPoint(CGPointMake(cx + 11, cy - 7));
    p->addLineToPoint(CGPointMake(cx + 11, cy + 7));
    p->addLineToPoint(CGPointMake(cx - 5, cy + 7));
    p->closePath();
    // Moving the point starts a new subpath, so the tag's outline and both strokes of the cross
    // share one path and one stroke call.
    p->moveToPoint(CGPointMake(cx - 1, cy - 3));
    p->addLineToPoint(CGPointMake(cx + 5, cy + 3));
    p->moveToPoint(CGPointMake(cx + 5, cy - 3));
    p->addLineToPoint(CGPointMake(cx - 1, cy + 3));
    p->setLineWidth(1.5);
    color.setStroke();
    p->stroke();
}

}  // namespace

void UIKeyboardPanelView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(platform::uikit::keyboardPanelColor());
    // Key frames depend on the bounds, so a resize has to redraw the panel; stretching the old
    // picture would put the labels away from where touches land.
    setContentMode(UIViewContentMode::Redraw);
}

// Returns the keys of the current set in row order, with frames in the panel's own coordinates.
// Names are unique within a set, which the lookup by name and the pressed highlight rely on.
std::vector<Key> UIKeyboardPanelView::keys() const {
    // Four rows in the upper part of the panel; the rest is the margin a
    // phone leaves below its keys.
    std::vector<Key> keys;
    const CGRect b = bounds();
    // A panel 216 high gives 208 / 4 - 12 = 40, with rows at y = 8, 60, 112 and 164. One 260 high
    // would give 51 and is capped at 42.
    const CGFloat rowHeight = std::min(kMaxRowHeight, (b.size.height - kTopMargin) / 4 - kRowGap);
    // Eleven gaps are the nine between ten keys and one at each edge. A width of 320 gives (320 -
    // 66) / 10 = 25.4.
    const CGFloat keyWidth = (b.size.width - kKeyGap * 11) / 10;
    // A panel too small for usable keys has none, which also keeps negative sizes out of the
    // layout; it then draws nothing and ignores touches.
    if (rowHeight <= 4 || keyWidth <= 4) return keys;
    const Rows& rows = set_ == KeySet::Letters   ? kLetters
                       : set_ == KeySet::Numbers ? kNumbers
                                                 : kSymbols;
    const bool caps = set_ == KeySet::Letters && shifted_;
    const CGFloat left = b.origin.x + kKeyGap, right = CGRectGetMaxX(b) - kKeyGap;
    auto rowY = [&](int row) { return b.origin.y + kTopMargin + row * (rowHeight + kRowGap); };

    addCharacters(keys, rows.top, rowY(0), keyWidth, rowHeight, left, right, caps);
    addCharacters(keys, rows.middle, rowY(1), keyWidth, rowHeight, left, right, caps);

    // Third row: the wide side keys, and the characters between them.
    const CGFloat side = keyWidth * 1.4;
    const CGFloat y2 = rowY(2);
    if (set_ == KeySet::Letters)
        keys.push_back({"shift", KeyKind::Shift, CGRectMake(left, y2, side, rowHeight)});
    else
        keys.push_back({set_ == KeySet::Numbers ? "#+=" : "123", KeyKind::Switch,
                        CGRectMake(left, y2, side, rowHeight),
                        set_ == KeySet::Numbers ? KeySet::Symbols : KeySet::Numbers});
    // For five keys at width 320 the sum is (308 - 71.12 - 42) / 5, about 38.98. Six of the seven
    // gaps lie between the row's seven keys; the seventh is split evenly around the middle group
    // when it is centred.
    const bool fewer = set_ != KeySet::Letters;
    // Punctuation keys are wider, as there are fewer of them.
    const CGFloat middleWidth = fewer ? (right - left - 2 * side - 7 * kKeyGap) / 5 : keyWidth;
    addCharacters(keys, rows.third, y2, middleWidth, rowHeight, left + side + kKeyGap,
                  right - side - kKeyGap, caps);
    keys.push_back({"delete", KeyKind::Delete, CGRectMake(right - side, y2, side, rowHeight)});

    // Bottom row: the set switch, space and return.
    const CGFloat y3 = rowY(3);
    // Two letter keys and the gap between them: 56.8 at a width of 320. Return takes 69.5 there,
    // and space fills the remaining 169.7 between its gaps.
    const CGFloat switchWidth = keyWidth * 2 + kKeyGap;
    const CGFloat returnWidth = keyWidth * 2.5 + kKeyGap;
    keys.push_back({set_ == KeySet::Letters ? "123" : "ABC", KeyKind::Switch,
                    CGRectMake(left, y3, switchWidth, rowHeight),
                    set_ == KeySet::Letters ? KeySet::Numbers : KeySet::Letters});
    const CGFloat spaceX = left + switchWidth + kKeyGap;
    keys.push_back({"space", KeyKind::Space,
                    CGRectMake(spaceX, y3, right - returnWidth - kKeyGap - spaceX, rowHeight)});
    keys.push_back(
        {"return", KeyKind::Return, CGRectMake(right - returnWidth, y3, returnWidth, rowHeight)});
    return keys;
}

// Searches only the set on show, with exact case: while shift is on, "A" is found and "a" is not.
std::optional<Key> UIKeyboardPanelView::keyNamed(std::string_view name) const {
    for (auto& k : keys())
        if (k.name == name) return k;
    return std::nullopt;
}

std::optional<Key> UIKeyboardPanelView::keyAt(CGPoint point) const {
    // The gaps between keys belong to the nearest key in the row, as on
    // the device: a finger between two keys still types.
    std::optional<Key> best;
    CGFloat bestDistance = 0;
    for (auto& k : keys()) {
        const CGRect f = k.frame;
        // Zero when the point lies within the key's horizontal span, otherwise the distance to the
        // nearer edge; dy does the same vertically.
        const CGFloat dx = std::max({f.origin.x - point.x, CGFloat(0), point.x - CGRectGetMaxX(f)});
        const CGFloat dy = std::max({f.origin.y - point.y, CGFloat(0), point.y - CGRectGetMaxY(f)});
        const CGFloat d = dx * dx + dy * dy;
        // With keys ending at 31.4 and starting at 37.4, a touch at x = 33 is 1.6 from the first
        // and 4.4 from the second, so the first wins. The gap between rows is shared out in the
        // same way, and on a tie the earlier key stays.
        if (dx > kKeyGap || dy > kRowGap) continue;
        if (!best || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

void UIKeyboardPanelView::reset() {
    // Already in the starting state, so no redraw is requested.
    if (set_ == KeySet::Letters && !shifted_ && !pressed_) return;
    set_ = KeySet::Letters;
    shifted_ = false;
    pressed_.reset();
    setNeedsDisplay();
}

// Without a first responder that takes typing, the text keys insert nothing, but shift and the set
// switches still work.
void UIKeyboardPanelView::press(const Key& key) {
    auto* input = dynamic_cast<UIKeyInput*>(UIResponder::currentFirstResponder().get());
    switch (key.kind) {
        case KeyKind::Character:
            if (input) input->insertText(key.name);
            // Shift lasts for one character. Space, return and delete leave it on, and switching
            // sets clears it.
            if (shifted_) {
                shifted_ = false;
                setNeedsDisplay();
            }
            break;
        case KeyKind::Space:
            if (input) input->insertText(" ");
            break;
        case KeyKind::Return:
            if (input) input->insertText("\n");
            break;
        case KeyKind::Delete:
            if (input) input->deleteBackward();
            break;
        case KeyKind::Shift:
            shifted_ = !shifted_;
            setNeedsDisplay();
            break;
        case KeyKind::Switch:
            set_ = key.target;
            shifted_ = false;
            setNeedsDisplay();
            break;
    }
}

// Follows the first touch only; an empty list, a null touch or a point out of every key's reach
// gives no key.
std::optional<Key> UIKeyboardPanelView::keyUnder(const std::vector<Ref<UITouch>>& touches) {
    if (touches.empty() || !touches.front()) return std::nullopt;
    const auto self = std::static_pointer_cast<UIView>(shared_from_this());
    return keyAt(touches.front()->locationInView(self));
}

void UIKeyboardPanelView::setPressed(std::optional<std::string> name) {
    // A finger moving within one key reports the same name again and again; returning here avoids
    // a redraw for each move.
    if (name == pressed_) return;
    pressed_ = std::move(name);
    setNeedsDisplay();
}

void UIKeyboardPanelView::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    auto key = keyUnder(touches);
    setPressed(key ? std::optional(key->name) : std::nullopt);
}

void UIKeyboardPanelView::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    // The finger slides over the keys; the one under it when it lifts types.
    auto key = keyUnder(touches);
    setPressed(key ? std::optional(key->name) : std::nullopt);
}

// The key is a copy and the highlight is cleared before press, which may replace the whole set.
// Lifting the finger away from the keys types nothing.
void UIKeyboardPanelView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    auto key = keyUnder(touches);
    setPressed(std::nullopt);
    if (key) press(*key);
}

// Clears the highlight without typing, since a cancelled touch is not a completed tap.
void UIKeyboardPanelView::touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) {
    setPressed(std::nullopt);
}

void UIKeyboardPanelView::drawRect(CGRect) {
    const UIColor letterKey = platform::uikit::keyboardKeyColor();
    const UIColor functionKey(171.0 / 255.0, 177.0 / 255.0, 186.0 / 255.0, 1);
    const UIColor keyShadow(136.0 / 255.0, 138.0 / 255.0, 142.0 / 255.0, 1);
    const UIColor label(0, 0, 0, 1);
    const UIColor accent(0, 122.0 / 255.0, 1, 1);
    // Read at drawing time, so a change of responder needs a redraw to show; Keyboard::host
    // requests one each time it puts the panel up.
    const UIReturnKeyType returnType = returnKeyOfResponder();
    for (const Key& k : keys()) {
        const bool pressed = pressed_ && *pressed_ == k.name;
        const bool character = k.kind == KeyKind::Character || k.kind == KeyKind::Space;
        const bool accented = k.kind == KeyKind::Return && returnType != UIReturnKeyType::Default;
        // Character keys are white and go grey when pressed; the others the
        // other way round.
        UIColor face = character == pressed ? functionKey : letterKey;
        // While shift is on its key keeps the light face, pressed or not.
        if (k.kind == KeyKind::Shift && shifted_) face = letterKey;
        if (accented) face = pressed ? functionKey : accent;
        keyShadow.setFill();
        // Painted first and one point lower, so the face drawn over it leaves a thin rim showing
        // at the bottom.
        UIBezierPath::bezierPathWithRoundedRect(CGRectOffset(k.frame, 0, 1), kCorner)->fill();
        face.setFill();
        UIBezierPath::bezierPathWithRoundedRect(k.frame, kCorner)->fill();
        switch (k.kind) {
            case KeyKind::Character:
                fillText(k.name, 22, label, CGRectOffset(k.frame, 0, -1));
                break;
            case KeyKind::Shift:
                drawShift(k.frame, shifted_, label);
                break;
            case KeyKind::Delete:
                drawDelete(k.frame, label);
                break;
            case KeyKind::Switch:
                fillText(k.name, 16, label, k.frame);
                break;
            case KeyKind::Space:
                fillText("space", 16, label, k.frame);
                break;
            case KeyKind::Return:
                // Only the drawn title follows the responder; the key's name stays "return", so
                // lookup by name works for every return type.
                fillText(returnTitle(returnType), 16,
                         accented && !pressed ? UIColor(1, 1, 1, 1) : label, k.frame);
                break;
        }
    }
}
