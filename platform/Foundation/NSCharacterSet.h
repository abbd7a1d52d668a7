#pragma once
// An immutable set of Unicode code points, shared and cheap to copy.
#include <memory>
#include <string_view>

namespace platform::detail {
struct CharacterSetData;
}

class NSCharacterSet {
  public:
    // Tab and the space separators (Unicode category Zs).
    static NSCharacterSet whitespaceCharacterSet();
    // The above plus U+000A–U+000D, U+0085, and the line and paragraph
    // separators.
    static NSCharacterSet whitespaceAndNewlineCharacterSet();
    // The URL component sets: ASCII letters and digits plus the characters
    // each component allows unescaped.
    static NSCharacterSet URLQueryAllowedCharacterSet();
    static NSCharacterSet URLPathAllowedCharacterSet();
    static NSCharacterSet URLHostAllowedCharacterSet();
    static NSCharacterSet URLFragmentAllowedCharacterSet();
    static NSCharacterSet URLUserAllowedCharacterSet();
    static NSCharacterSet URLPasswordAllowedCharacterSet();
    // The code points of a UTF-8 string.
    static NSCharacterSet characterSetWithCharactersInString(std::string_view chars);

    NSCharacterSet invertedSet() const;
    bool characterIsMember(char32_t c) const;

  private:
    explicit NSCharacterSet(std::shared_ptr<const platform::detail::CharacterSetData> d)
        : d_(std::move(d)) {}
    std::shared_ptr<const platform::detail::CharacterSetData> d_;
};
