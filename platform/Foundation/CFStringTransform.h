#pragma once
// Script and accent transforms over ICU transliterators. Each thread creates
// a transliterator once per transform and direction and keeps it, because
// creating one costs about a tenth of a second.
#include <string>
#include <string_view>

// Chinese characters to pinyin with tone marks: "欧阳" -> "ōu yáng".
inline constexpr const char* kCFStringTransformMandarinLatin = "Han-Latin";
// Removes accents and other non-spacing marks: "ōu yáng" -> "ou yang".
inline constexpr const char* kCFStringTransformStripDiacritics =
    "NFD; [:Nonspacing Mark:] Remove; NFC";

// Applies the ICU transform `transform` (an ID or a compound ID such as the
// constants above) to `string` in place, or its inverse when `reverse`.
// Returns false and leaves `string` unchanged when the transform is unknown
// or has no inverse.
bool CFStringTransform(std::string& string, std::string_view transform, bool reverse);
