/*
 * Reads and writes the rich text attributes on attributed strings: highlights, bindings, backed
 * strings and run delegates. The lookups for reference types share refAt(), which treats a value
 * of another type as absent. plainTextForRange() uses the backed strings to turn shown text back
 * into the text it stands for.
 */
#include "Kits/RichText/RichTextAttributes.h"

namespace {

// T must be the exact type under which the value was stored, since any_cast does not convert
// between a Ref to a class and one to its base.
template <class T>
Ref<T> refAt(const NSAttributedString& text, const char* key, uint64_t index, NSRange* range) {
    NSRange found{NSNotFound, 0};
    const std::any value = text.attributeAtIndex(key, index, &found);
    Ref<T> out;
    if (auto v = std::any_cast<Ref<T>>(&value)) out = *v;
    // `range` may be null. When the value is missing, of another type or a null reference, it is
    // set to NSNotFound with length 0, even if the lookup found a run.
    if (range) *range = out ? found : NSMakeRange(NSNotFound, 0);
    return out;
}

}  // namespace

Ref<RichTextBackedString> RichTextBackedString::stringWithString(std::string string) {
    auto s = alloc<RichTextBackedString>();
    s->string_ = std::move(string);
    return s;
}

Ref<RichTextBinding> RichTextBinding::bindingWithDeleteConfirm(bool deleteConfirm) {
    auto b = alloc<RichTextBinding>();
    b->deleteConfirm_ = deleteConfirm;
    return b;
}

Ref<RichTextHighlight> RichTextHighlightAtIndex(const NSAttributedString& text, uint64_t index,
                                                NSRange* range) {
    return refAt<RichTextHighlight>(text, RichTextHighlightAttributeName, index, range);
}

Ref<RichTextBinding> RichTextBindingAtIndex(const NSAttributedString& text, uint64_t index,
                                            NSRange* range) {
    return refAt<RichTextBinding>(text, RichTextBindingAttributeName, index, range);
}

Ref<RichTextBackedString> RichTextBackedStringAtIndex(const NSAttributedString& text,
                                                      uint64_t index, NSRange* range) {
    return refAt<RichTextBackedString>(text, RichTextBackedStringAttributeName, index, range);
}

std::optional<RichTextRunDelegate> RichTextRunDelegateAtIndex(const NSAttributedString& text,
                                                              uint64_t index) {
    // Run delegates are stored by value and not behind a Ref, so this cannot go through refAt().
    const std::any value = text.attributeAtIndex(RichTextRunDelegateAttributeName, index);
    if (auto v = std::any_cast<RichTextRunDelegate>(&value)) return *v;
    return std::nullopt;
}

void RichTextSetHighlight(NSMutableAttributedString& text, NSRange range,
                          std::optional<UIColor> color, std::optional<UIColor> backgroundColor,
                          RichTextHighlight::TapAction tapAction) {
    // A new object per call, shared by the whole range, so the color and tap action set here do
    // not touch other highlights.
    auto highlight = alloc<RichTextHighlight>();
    highlight->setColor(std::move(color));
    highlight->setBackgroundColor(std::move(backgroundColor));
    highlight->setTapAction(std::move(tapAction));
    text.addAttribute(RichTextHighlightAttributeName, highlight, range);
}

// With "Hi X", where X is backed by ":smile:", the result is "Hi :smile:".
std::string plainTextForRange(const NSAttributedString& text, NSRange range) {
    std::string out;
    // A start at or past the end gives an empty string before any run is visited.
    if (range.location >= text.length()) return out;
    text.enumerateAttributeInRange(
        RichTextBackedStringAttributeName, range, [&](const std::any& value, NSRange run, bool*) {
            // The backed string is added once per run reported, whole, however many characters the
            // run covers. A run with no value or a null reference gives its own characters.
            if (auto backed = std::any_cast<Ref<RichTextBackedString>>(&value); backed && *backed) {
                out += (*backed)->string();
            } else {
                out += text.attributedSubstringFromRange(run).string();
            }
        });
    return out;
}
