/*
 * Creates a modifier that holds one line height and copies it into the text engine's options.
 */
#include "Kits/RichText/RichTextLinePositionModifier.h"

#include "CoreText/TextLayout.h"

Ref<RichTextLinePositionModifier> RichTextLinePositionModifier::modifierWithFixedLineHeight(
    CGFloat height) {
    auto m = alloc<RichTextLinePositionModifier>();
    m->fixedLineHeight_ = height;
    return m;
}

void RichTextLinePositionModifier::applyTo(TextLayoutOptions& options) const {
    // Zero or a negative height leaves the option as the caller had it.
    if (fixedLineHeight_ > 0) options.fixedLineHeight = fixedLineHeight_;
}
