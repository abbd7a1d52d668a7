/*
 * Offers text helpers for URLs, trimming, replacing, base64 and joining, largely by calling the
 * platform's string functions. The three encoders share percentEncodeBytes and differ only in the
 * predicate that picks the bytes left as they are. Of the three decoders, one turns "+" into a
 * space first.
 */
#include "Vessa/Extension/VSAString.h"

#include "Core/NSAssertionHandler.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Foundation/UTF8.h"
#include "Kits/Logging/LogFacade.h"

namespace vsa::detail {

bool isLegalURLByte(unsigned char c) {
    return !platform::detail::isNeverInURL(c);
}

}  // namespace vsa::detail

using namespace vsa::detail;
using platform::detail::percentEncodeBytes;

std::string vsa_joindAction(std::string_view host, std::optional<std::string_view> path) {
    NSAssert(host.find("://") != std::string_view::npos, "host不合法");
    std::string joined(host);
    if (!path || path->empty()) return joined;
    std::string_view p = *path;
    // A host ending in "x" or "x/" joins the path "c" or "/c" as "x/c".
    if (!hasSuffix(joined, "/")) joined.push_back('/');
    // Only one leading "/" is dropped: a doubled slash is the caller's.
    if (hasPrefix(p, "/")) p.remove_prefix(1);
    joined.append(p);
    return joined;
}

namespace {
// Explicit ASCII ranges keep the C locale out of the answer, and the bytes of non-ASCII
// characters, 0x80 and up, do not pass.
bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

std::string vsa_URLEncoded(std::string_view s) {
    return percentEncodeBytes(s, [](unsigned char c) {
        return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

std::string vsa_cfURLEncoded(std::string_view s) {
    // Narrower than vsa_URLEncoded: "." and "_" are escaped here as well.
    return percentEncodeBytes(s,
                              [](unsigned char c) { return isAlnum(c) || c == '-' || c == '~'; });
}

std::string vsa_urlEncoded(std::string_view s) {
    return percentEncodeBytes(s, isLegalURLByte);
}

std::optional<std::string> vsa_URLDecoded(std::string_view s) {
    // The replacement must come before the decoding, so that an encoded plus survives: "a+b%2Bc"
    // gives "a b+c".
    return stringByRemovingPercentEncoding(stringByReplacingOccurrencesOfString(s, "+", " "));
}

std::optional<std::string> vsa_urlDecoded(std::string_view s) {
    return stringByRemovingPercentEncoding(s);
}

std::optional<std::string> vsa_cfURLDecoded(std::string_view s) {
    return stringByRemovingPercentEncoding(s);
}

std::string vsa_trimed(std::string_view s) {
    return stringByTrimmingCharactersInSet(s, NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

std::string vsa_trimed(std::string_view s, std::string_view characters) {
    return stringByTrimmingCharactersInSet(
        s, NSCharacterSet::characterSetWithCharactersInString(characters));
}

std::string vsa_replaced(std::string_view s, std::string_view target,
                         std::string_view replacement) {
    return stringByReplacingOccurrencesOfString(s, target, replacement);
}

std::optional<std::string> vsa_base64Encoded(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return NSData::fromString(s).base64EncodedString();
}

std::optional<std::string> vsa_base64Decoded(std::string_view s) {
    if (s.empty()) return std::nullopt;
    auto data = NSData::initWithBase64EncodedString(s, NSDataBase64DecodingIgnoreUnknownCharacters);
    // Unknown characters are skipped while decoding, so input made of nothing else can leave empty
    // data, which counts as a failure too.
    if (!data || data->empty()) {
        LOG_WARNING("base64 decode failed");
        return std::nullopt;
    }
    std::string text = data->toString();
    // Decoded bytes can be arbitrary binary, so only valid UTF-8 is returned as text; this refusal
    // writes no log entry.
    if (!platform::detail::isValidUTF8(text)) return std::nullopt;
    return text;
}

NSData vsa_utf8Encoded(std::string_view s) {
    return NSData::fromString(s);
}

std::string vsa_joinString(std::string_view s, std::string_view other) {
    std::string out(s);
    out.append(other);
    return out;
}

std::string vsa_joinPath(std::string_view s, std::string_view component) {
    return stringByAppendingPathComponent(s, component);
}

std::string vsa_joinExtension(std::string_view s, std::string_view extension) {
    std::string out(s);
    // The dot is added unconditionally, so the extension comes without one: "a" and "txt" give
    // "a.txt".
    out.push_back('.');
    out.append(extension);
    return out;
}
