/*
 * Draws a short string into an image by measuring it, opening a bitmap context of that size and
 * drawing with the same attributes, so the text fits what was measured.
 */
#include "ui/Image/NSStringImage.h"

#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"

namespace {
constexpr CGFloat kEmojiFontSize = 33;
}  // namespace

UIImageRef imgaeForSting(std::string_view string) {
    const NSAttributes attributes{{NSFontAttributeName, UIFont::systemFontOfSize(kEmojiFontSize)}};
    const CGSize size = boundingRectWithSize(string, CGSizeMake(kEmojiFontSize, kEmojiFontSize),
                                             NSStringDrawingUsesLineFragmentOrigin |
                                                 NSStringDrawingTruncatesLastVisibleLine,
                                             attributes)
                            .size;
    // Passing false keeps the bitmap transparent, and scale 0 stands for the main screen's scale.
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    UIColor::clearColor().set();
    context->fillRect(rect);
    // The current colour does not reach the text: it is drawn in the
    // default text colour, and emoji keep their own colours.
    UIColor::redColor().set();
    context->withCairo([&](cairo_t* cr) { drawInRect(string, cr, rect, attributes); });
    // The image has to be taken before the context ends, because ending it pops the bitmap that is
    // being read.
    UIImageRef image = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
