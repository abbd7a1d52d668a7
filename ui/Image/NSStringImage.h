#pragma once
// A string (an emoji of the chat's emoji table) drawn into an image.
#include <string_view>

#include "UIKit/Image/UIImage.h"

// The string in the 33-point system font, measured within 33 × 33 points
// (line-fragment origin, last visible line truncated), drawn in the
// default text colour on a transparent image of the measured size at
// screen scale. Null for text that measures empty.
UIImageRef imgaeForSting(std::string_view string);
