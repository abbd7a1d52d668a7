/*
 * Stateless conversions between bytes and text, plus digests and random values from OpenSSL.
 * Failure is reported in two ways: the digest, random and encoding functions return an empty
 * string, while the decoders return nullopt, because an empty result is valid for them. The query
 * helpers split on the raw '&' and '=' before any decoding, so escaped separators stay part of the
 * data.
 */
#include "devhost/Util.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <ctime>

namespace devhost {

namespace {
const char kHex[] = "0123456789abcdef";

// Two digits per byte, high half first: 0x4F gives "4f".
std::string hexOf(const unsigned char* p, size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 0xF]);
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string md5hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    return hexOf(digest, len);
}

std::string randomHex32() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) return {};
    return hexOf(raw, sizeof raw);
}

std::string base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 4 bytes need 8 + 1. The resize below drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Unpadded text is refused unless its length happens to be a multiple of four.
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    std::string out(3 * text.size() / 4 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.size() >= 1 && text.back() == '=') --len;
    // "QQ==" decodes to 3 bytes, and the two '=' signs bring that down to the single byte "A".
    if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    return out;
}

// Changes only a to z, whatever the locale, so the bytes of UTF-8 characters pass through intact.
std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both digits must lie inside s: "%41" passes with i = 0, "%4" is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step then moves past the
            // last digit.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::map<std::string, std::string> parsePairs(std::string_view s) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // pos may equal the size after a trailing '&': "a=1&" makes one more pass with an empty pair,
    // which is skipped.
    while (pos <= s.size() && !s.empty()) {
        size_t amp = s.find('&', pos);
        std::string_view pair =
            s.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!pair.empty()) {
            // Only the first '=' splits, so "a=b=c" gives a the value "b=c". Without one, the
            // whole pair is the name and the value is empty.
            size_t eq = pair.find('=');
            auto name = percentDecode(pair.substr(0, eq), true);
            auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                      : percentDecode(pair.substr(eq + 1), true);
            // A malformed escape drops its own pair and leaves the others.
            if (name && value) out[*name] = *value;
        }
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return out;
}

std::string maskSecret(std::string_view secret) {
    if (secret.empty()) return {};
    return std::string(secret.substr(0, 6)) + "…";
}

// Copies everything but the token values as it stands, without decoding, and keeps empty pairs:
// "/p?x=1&token=abcdefgh" becomes "/p?x=1&token=abcdef…".
std::string maskTarget(std::string_view target) {
    size_t q = target.find('?');
    if (q == std::string_view::npos) return std::string(target);
    std::string out(target.substr(0, q + 1));
    std::string_view query = target.substr(q + 1);
    size_t pos = 0;
    bool first = true;
    while (true) {
        size_t amp = query.find('&', pos);
        std::string_view pair =
            query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!first) out.push_back('&');
        first = false;
        if (pair.substr(0, 6) == "token=")
            out += "token=" + maskSecret(pair.substr(6));
        else
            out += pair;
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return out;
}

std::string isoUtc(int64_t ms) {
    // The division drops the milliseconds: 1500 gives "1970-01-01T00:00:01Z".
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // gmtime_r fills the local tm, so concurrent calls share no buffer.
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace devhost
