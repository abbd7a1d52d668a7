#pragma once
// Colours from hex strings, 24-bit integers and 0-255 channels, and back.
//
// Three string parsers live side by side because their callers depend on
// their exact differences (grammar, precision, what a bad string gives):
//  - ColorWithHexString (capital C), the one the screens use: lower-cases,
//    drops "0x" or else "#", reads six digits as one number in double
//    precision; a bad string or alpha is written to the system console and
//    the result is black with the resolved alpha, never "no colour";
//  - colorWithHexString (lower-case c): trims white space, upper-cases,
//    drops "0X" and then "#", reads three digit pairs in single precision,
//    takes alpha as given; a bad string gives opaque black, silently;
//  - colorWithHTMLPattern: no trimming, otherwise like colorWithHexString,
//    with alpha clamped into [0, 1].
// A missing string reads as the empty one. Lengths count UTF-16 units.
#include <cstdint>
#include <string>
#include <string_view>

#include "UIKit/Graphics/UIColor.h"

inline constexpr const char* kUIColorHexFormatLine =
    "Wrong hex string format.  Use like this:'0x1a2b3c' or '#1a2b3c' or '1a2b3c'";
inline constexpr const char* kUIColorHexAlphaLine =
    "Wrong alpha value. Must be in [0.0, 1.0], otherwise will be set to 1.0";

// Parser A.
UIColor initWithHexString(std::string_view hex, double alpha);
UIColor initWithHexString(std::string_view hex);
UIColor ColorWithHexString(std::string_view hex, double alpha);
UIColor ColorWithHexString(std::string_view hex);

// Parser B.
UIColor colorWithHexString(std::string_view hex, float alpha);
UIColor colorWithHexString(std::string_view hex);

// Parser C.
UIColor colorWithHTMLPattern(std::string_view hex, double alpha);
UIColor colorWithHTMLPattern(std::string_view hex);

// 0xRRGGBB from the low 24 bits; alpha as given.
UIColor colorWithHex(uint32_t hex, double alpha);
UIColor colorWithHex(uint32_t hex);
// Channels 0-255, alpha 0-1, each used as given after the division.
UIColor colorWithWholeRed(double red, double green, double blue, double alpha);
UIColor colorWithWholeRed(double red, double green, double blue);

// "#RRGGBB" (upper case, channels × 255 truncated, alpha left out); a grey
// colour is read as red = green = blue = its white.
std::string HEXString(const UIColor& color);

// `length` characters from `start`, doubled when `length` is not 2
// ("a" reads as "aa"), as a channel value 0-1; a failed read is 0.
double colorComponentFrom(std::string_view string, uint64_t start, uint64_t length);
