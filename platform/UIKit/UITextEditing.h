#pragma once
// The text arithmetic text fields and text views share: UTF-16 ranges over
// UTF-8 text, and what one backspace removes.
#include <cstdint>
#include <string>
#include <string_view>

#include "Foundation/NSStringUtil.h"

namespace platform::detail {

// `range` clamped to a text of `length` UTF-16 units.
NSRange clampRange(NSRange range, uint64_t length);

// `text` with the UTF-16 `range` replaced by `replacement`.
std::string replacingUTF16Range(std::string_view text, NSRange range, std::string_view replacement);

// What a backspace at the caret `index` (UTF-16) removes: the whole
// character before it as a person sees it (a surrogate pair, an emoji
// sequence with joiners or modifiers, a letter with its combining marks).
// Empty at the start of the text.
NSRange rangeDeletedBackwardFrom(std::string_view text, uint64_t index);

}  // namespace platform::detail
