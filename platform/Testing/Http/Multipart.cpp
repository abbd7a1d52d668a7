/*
 * Parses multipart bodies, such as form uploads, so that a test can look at each part.
 * splitMultipart() takes the boundary from the content type, then walks the body from one
 * delimiter line to the next, collecting headers and raw bytes. It is strict: one malformed part
 * discards the whole result. The same parameter parser later reads the names out of a part's
 * Content-Disposition.
 */
#include <strings.h>

#include "Foundation/NSStringUtil.h"
#include "Testing/Http/HttpFixture.h"

namespace platform::testing {

namespace {

// Header parameters are separated by spaces and tabs only.
std::string trim(std::string_view s) {
    return std::string(trimASCII(s, " \t"));
}

// The value of `param=` in a header value such as `form-data; name="a"`.
std::string parameter(const std::string& value, const std::string& param) {
    size_t at = 0;
    while ((at = value.find(';', at)) != std::string::npos) {
        ++at;
        // Parsing starts after the first ';', so the leading value, such as `form-data`, is never
        // taken for a parameter.
        const auto eq = value.find('=', at);
        if (eq == std::string::npos) break;
        const std::string key = trim(value.substr(at, eq - at));
        size_t end;
        std::string v;
        if (eq + 1 < value.size() && value[eq + 1] == '"') {
            // A quoted value runs to the next quote, so it may contain ';'. Backslash escapes are
            // not interpreted.
            end = value.find('"', eq + 2);
            if (end == std::string::npos) break;
            v = value.substr(eq + 2, end - eq - 2);
        } else {
            end = value.find(';', eq + 1);
            v = trim(value.substr(eq + 1, end == std::string::npos ? end : end - eq - 1));
        }
        if (key.size() == param.size() && ::strcasecmp(key.c_str(), param.c_str()) == 0) return v;
        // Resuming at the closing quote or at the ';' lets the next search find the following
        // parameter.
        at = end == std::string::npos ? value.size() : end;
    }
    return {};
}

}  // namespace

std::string MultipartPart::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && ::strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return {};
}

std::string MultipartPart::name() const {
    return parameter(header("Content-Disposition"), "name");
}

std::string MultipartPart::fileName() const {
    return parameter(header("Content-Disposition"), "filename");
}

std::vector<MultipartPart> splitMultipart(const std::string& body, const std::string& contentType) {
    const std::string boundary = parameter(contentType, "boundary");
    if (boundary.empty()) return {};
    const std::string delimiter = "--" + boundary;
    std::vector<MultipartPart> parts;
    size_t at = body.find(delimiter);
    if (at == std::string::npos) return {};
    for (;;) {
        at += delimiter.size();
        // compare() clips to what is left of the body, so a body that ends right after the
        // delimiter matches neither test and is rejected.
        if (body.compare(at, 2, "--") == 0) return parts;  // the closing delimiter
        if (body.compare(at, 2, "\r\n") != 0) return {};
        at += 2;
        // A part may have no headers: then the blank line follows at once.
        const bool noHeaders = body.compare(at, 2, "\r\n") == 0;
        const auto headEnd = noHeaders ? at : body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) return {};
        MultipartPart part;
        size_t line = at;
        while (line < headEnd) {
            // A line end is always found: headEnd is itself the position of a CRLF, and `line` is
            // still before it.
            const auto eol = body.find("\r\n", line);
            const std::string text = body.substr(line, eol - line);
            const auto colon = text.find(':');
            if (colon == std::string::npos) return {};
            part.headers.emplace_back(trim(text.substr(0, colon)), trim(text.substr(colon + 1)));
            line = eol + 2;
        }
        // Skips the single CRLF of a part without headers, or the CRLF CRLF that ends the header
        // block.
        const size_t bodyStart = noHeaders ? at + 2 : headEnd + 4;
        // A delimiter line is the boundary followed by CRLF or the closing "--".
        size_t next = bodyStart;
        // With boundary "ab", a content line "--abc" also matches the search. The two bytes after
        // the match tell it from a real delimiter, and the search then moves on by one.
        for (;;) {
            next = body.find("\r\n" + delimiter, next);
            if (next == std::string::npos) return {};
            const size_t after = next + 2 + delimiter.size();
            if (body.compare(after, 2, "\r\n") == 0 || body.compare(after, 2, "--") == 0) break;
            ++next;
        }
        part.body = body.substr(bodyStart, next - bodyStart);
        parts.push_back(std::move(part));
        // The CRLF before a delimiter belongs to the delimiter, not to the body. Skipping it puts
        // `at` on the dashes, where the loop expects it.
        at = next + 2;
    }
}

}  // namespace platform::testing
