#pragma once
// Digests as lower-case hexadecimal text (two digits per byte, no
// separators), and UTF-8 decoding of bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class NSData;

// The digest of the text's UTF-8 bytes up to its first zero byte.
std::string md5String(std::string_view text);
std::string sha1String(std::string_view text);
std::string sha256String(std::string_view text);
std::string sha512String(std::string_view text);

// HMAC keyed with the key's UTF-8 bytes, over all of the text's bytes
// (zero bytes included).
std::string hmacSHA1StringWithKey(std::string_view text, std::string_view key);
std::string hmacSHA256StringWithKey(std::string_view text, std::string_view key);
std::string hmacSHA512StringWithKey(std::string_view text, std::string_view key);

// `length` bytes as digest text; empty for null bytes.
std::string stringFromBytes(const unsigned char* bytes, size_t length);

// The MD5 of all the data's bytes.
std::string getMD5Data(const NSData& data);
// The bytes as text; nothing when they are not valid UTF-8.
std::optional<std::string> vsa_utf8String(const NSData& data);
