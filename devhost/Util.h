// Small helpers of the local service host: digests, random values, text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

// Lower-case hexadecimal MD5 of the bytes.
std::string md5hex(std::string_view bytes);
// 32 lower-case hex characters from the system's random source.
std::string randomHex32();
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);
// Decodes %XX and '+' (form encoding); nullopt on a malformed escape.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace);
// "a=1&b=2" → {a:1, b:2}; the last of repeated names wins.
std::map<std::string, std::string> parsePairs(std::string_view s);
// What a log may show of a secret: its first six characters.
std::string maskSecret(std::string_view secret);
// A request target with the value of any "token" query parameter masked.
std::string maskTarget(std::string_view target);
// UTC ISO-8601 text of milliseconds since 1970, e.g. "2026-01-01T00:00:00Z".
std::string isoUtc(int64_t ms);

}  // namespace devhost
