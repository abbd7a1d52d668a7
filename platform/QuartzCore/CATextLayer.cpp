/*
 * Keeps the text, font, colour and alignment of a text layer. Setters only store values, without
 * measuring or drawing, and copyModelTo() carries them to the presentation copy.
 */
#include "QuartzCore/CATextLayer.h"

#include <array>

#include "Core/MainThreadChecker.h"

#define PF_LAYER_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void CATextLayer::setString(std::string text) {
    PF_LAYER_MUTATOR("CATextLayer.setString");
    string_ = std::move(text);
}

void CATextLayer::setFontSize(CGFloat size) {
    PF_LAYER_MUTATOR("CATextLayer.setFontSize");
    // Zero, negative and NaN sizes fail this test and leave the previous size in place.
    if (size > 0) fontSize_ = size;
}

void CATextLayer::setFont(std::string name) {
    PF_LAYER_MUTATOR("CATextLayer.setFont");
    font_ = std::move(name);
}

void CATextLayer::setForegroundColor(const CGColor& color) {
    PF_LAYER_MUTATOR("CATextLayer.setForegroundColor");
    foregroundColor_ = color;
}

void CATextLayer::setAlignmentMode(CATextLayerAlignmentMode mode) {
    PF_LAYER_MUTATOR("CATextLayer.setAlignmentMode");
    static constexpr std::array<CATextLayerAlignmentMode, 5> known{
        kCAAlignmentNatural, kCAAlignmentLeft, kCAAlignmentRight, kCAAlignmentCenter,
        kCAAlignmentJustified};
    // Only a listed mode is stored. An unknown one falls through to natural, so the old mode is
    // lost and readers meet no other name.
    for (auto k : known) {
        if (k == mode) {
            alignmentMode_ = std::string(k);
            return;
        }
    }
    alignmentMode_ = std::string(kCAAlignmentNatural);
}

void CATextLayer::copyModelTo(CALayer& to) const {
    CALayer::copyModelTo(to);
    // The base fields are copied above; the unchecked cast needs `to` to be a CATextLayer.
    auto& t = static_cast<CATextLayer&>(to);
    t.string_ = string_;
    t.fontSize_ = fontSize_;
    t.font_ = font_;
    t.foregroundColor_ = foregroundColor_;
    t.alignmentMode_ = alignmentMode_;
}
