#pragma once
// The app's own string operations: the password rule, empty-text checks,
// text measurement for layout, the first letter of a name for A-Z lists,
// the two-character avatar name, query text to a dictionary and a few
// small conversions. Lengths count UTF-16 units.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.h"

// --- on a string ------------------------------------------------------------
// Exactly eleven digits 0-9.
bool isPhoneNumber(std::string_view s);
// NO when the text is letters a-z/A-Z only (the empty text included).
bool deptPassInputShouldAlpha(std::string_view s);
// The text itself when shorter than 3, else its first 2 characters.
std::string relaodUserName(std::string_view s);
// The text after the first "?" as {name: value}; repeated names gather
// their values in a list. Nothing without "?", and for a single piece
// without "=" or one that does not decode.
std::optional<JsonValue> getURLParameters(std::string_view s);

// --- class-level ------------------------------------------------------------
// 8 to 16 characters, at least two kinds of: digits, ASCII letters, others.
bool judgePassWordLegal(std::string_view password);
// YES only for a string of length at least 1.
bool handleStringIsNull(const std::optional<std::string>& object);
bool handleStringIsNull(const JsonValue& object);
// A non-empty string's copy, else "".
std::string ensureNotNullWithString(const std::optional<std::string>& object);
std::string ensureNotNullWithString(const JsonValue& object);
// The upper-case first letter of the text's Latin transcription, or "#".
std::string stringFristCharWithString(const std::optional<std::string>& text);
// Only A-Z become a-z.
std::string stringToLower(std::string_view text);
std::string base64EncodeString(std::string_view text);
// The text without a trailing "," when longer than 1.
std::string deleteStringWith(std::string_view text);

// --- text measurement ---------------------------------------------------------
// Text is measured by the text engine in the system font; tests may install
// another measurer with setZVTextMeasurer (null: every measure is 0).
struct ZVTextSize {
    double width = 0;
    double height = 0;
};
class ZVTextMeasurer {
  public:
    virtual ~ZVTextMeasurer() = default;
    // The bounding box of `text` in the system font of `fontSize`, laid out
    // from line-fragment origins with the font's leading inside a box of
    // maxWidth × maxHeight.
    virtual ZVTextSize boundingSize(const std::string& text, double fontSize, double maxWidth,
                                    double maxHeight) = 0;
};
void setZVTextMeasurer(std::shared_ptr<ZVTextMeasurer> measurer);
// "Unlimited" in a measuring box: the largest finite float.
inline constexpr double kZVUnlimitedExtent = 3.4028234663852886e38;
// The height the text needs wrapped to `width` (font size 0 → 14, width 0 → 20).
double stringWithStirng(const std::optional<std::string>& text, double fontSize, double width);
// The width the text needs on one line of `height` (0 → 14 and 20 as above).
double textWidthWithStirng(const std::optional<std::string>& text, double fontSize, double height);
