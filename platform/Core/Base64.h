#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), one line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

std::string base64Encode(const uint8_t* bytes, size_t length);
inline std::string base64Encode(const std::vector<uint8_t>& bytes) {
    return base64Encode(bytes.data(), bytes.size());
}

// Strict: nullopt for a character outside the alphabet, a length that is
// not a multiple of four, padding anywhere but the end of the last group,
// or data after it. With `ignoreUnknown`, characters outside the alphabet
// (line breaks, spaces, anything else but "=") are skipped first.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, bool ignoreUnknown = false);

}  // namespace platform::detail
