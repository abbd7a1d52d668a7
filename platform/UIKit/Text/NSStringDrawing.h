#pragma once
// The string measuring and drawing additions of UIKit, for plain strings
// with attributes and for attributed strings. Each call lays the text out
// once with TextLayout, so a size measured here is the size drawn.
//
// Drawing takes the cairo context to draw on (the current graphics context
// of the caller). A null context draws nothing.
#include <string_view>

#include "CoreText/TextLayout.h"

typedef struct _cairo cairo_t;

// Measuring state the platform may fill in; kept for the call's shape.
struct NSStringDrawingContext {
    CGFloat minimumScaleFactor = 0;
};

// The box the text takes within `size` (CGFLOAT_MAX: unlimited). Without
// NSStringDrawingUsesLineFragmentOrigin the text is measured as one line.
// Sizes are fractional; callers round as they need.
CGRect boundingRectWithSize(std::string_view string, CGSize size, NSStringDrawingOptions options,
                            const NSAttributes& attributes,
                            const NSStringDrawingContext* context = nullptr);
CGRect boundingRectWithSize(const NSAttributedString& string, CGSize size,
                            NSStringDrawingOptions options,
                            const NSStringDrawingContext* context = nullptr);

// The size of the text on one line.
CGSize sizeWithAttributes(std::string_view string, const NSAttributes& attributes);
CGSize size(const NSAttributedString& string);

// Wraps within the rectangle's width and shows the lines that fit its
// height (the last one truncated when the paragraph style truncates).
void drawInRect(std::string_view string, cairo_t* cr, CGRect rect, const NSAttributes& attributes);
void drawInRect(const NSAttributedString& string, cairo_t* cr, CGRect rect);
// One line with its top left corner at `point`.
void drawAtPoint(std::string_view string, cairo_t* cr, CGPoint point,
                 const NSAttributes& attributes);
void drawAtPoint(const NSAttributedString& string, cairo_t* cr, CGPoint point);
