/*
 * Turns raw request bodies into JSON values or multipart parts, and builds the replies that
 * handlers return. JSON text passes a nesting check before the parser sees it. Multipart input
 * takes two steps: multipartBoundary reads the Content-Type, then parseMultipart splits the body
 * with the boundary it found. Input that is refused comes back as nullopt, so callers must test
 * the result before using it. The envelope builders end in jsonReply, which does the serialising.
 */
#include "devhost/Bodies.h"

#include "devhost/Util.h"

namespace devhost {

namespace {
// The result is a view into the caller's text and lives no longer than that text. CR and LF are
// not trimmed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Value of a parameter (name="value" or name=value) in a header value.
std::string headerParam(std::string_view value, std::string_view param) {
    size_t pos = 0;
    // Text before the first ';' is the value itself, never a parameter. pos always ends up past
    // the ';' just found, so each retry moves forward.
    while ((pos = value.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = trim(value.substr(pos));
        size_t eq = rest.find('=');
        // rest runs to the end of the header, so in "x; foo; name=a" the first key is "foo; name".
        // It does not match, and the next ';' gives "name".
        if (eq == std::string_view::npos) continue;
        // Only the header's side is lower-cased, so param must be passed in lower case.
        if (asciiLower(trim(rest.substr(0, eq))) != param) continue;
        std::string_view v = rest.substr(eq + 1);
        if (!v.empty() && v.front() == '"') {
            // For "ab" in quotes the closing quote is at 3, and substr(1, 2) gives ab. Without a
            // closing quote the rest of the header is taken.
            size_t close = v.find('"', 1);
            return std::string(
                v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        }
        size_t end = v.find(';');
        return std::string(trim(v.substr(0, end)));
    }
    return {};
}
// Whether the text nests arrays and objects no deeper than maxDepth; brackets
// inside strings do not count. Runs before the parser, in one pass.
bool depthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With maxDepth 2, [[1]] passes, while the third bracket of [[[1]]] makes depth 3 and
            // stops the scan.
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}
}  // namespace

std::optional<Json> parseJsonBody(std::string_view text, int maxDepth) {
    if (!depthWithin(text, maxDepth)) return std::nullopt;
    // The false turns parser exceptions off; a syntax error then arrives as a discarded value,
    // tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::string mediaType(std::string_view contentType) {
    return asciiLower(trim(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    if (mediaType(contentType) != "multipart/form-data") return std::nullopt;
    std::string b = headerParam(contentType, "boundary");
    // An empty result covers a missing parameter too.
    if (b.empty() || b.size() > 200) return std::nullopt;
    return b;
}

std::optional<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary) {
    const std::string delim = "--" + std::string(boundary);
    // The CRLF before a delimiter belongs to the delimiter, so it never ends up in a part's body.
    const std::string next = "\r\n" + delim;
    size_t pos = body.find(delim);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += delim.size();
    std::vector<Part> parts;
    while (true) {
        // pos is just past a delimiter here: "--" ends the body and whatever follows is ignored,
        // CRLF opens another part.
        if (body.substr(pos, 2) == "--") return parts;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        size_t end = body.find(next, pos);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view text = body.substr(pos, end - pos);
        Part part;
        std::string_view head;
        // A leading CRLF is the blank line that ends an empty header block, so head stays empty.
        if (text.substr(0, 2) == "\r\n") {
            part.body = std::string(text.substr(2));
        } else {
            size_t headEnd = text.find("\r\n\r\n");
            if (headEnd == std::string_view::npos) return std::nullopt;
            head = text.substr(0, headEnd);
            part.body = std::string(text.substr(headEnd + 4));
        }
        size_t lineStart = 0;
        while (lineStart < head.size()) {
            size_t lineEnd = head.find("\r\n", lineStart);
            std::string_view line =
                head.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                         : lineEnd - lineStart);
            // Lines without a colon are skipped, and a repeated header keeps its last value.
            size_t colon = line.find(':');
            if (colon != std::string_view::npos)
                part.headers[asciiLower(trim(line.substr(0, colon)))] =
                    std::string(trim(line.substr(colon + 1)));
            if (lineEnd == std::string_view::npos) break;
            lineStart = lineEnd + 2;
        }
        if (auto it = part.headers.find("content-disposition");
            it != part.headers.end() && mediaType(it->second) == "form-data") {
            part.name = headerParam(it->second, "name");
            part.filename = headerParam(it->second, "filename");
        }
        if (auto it = part.headers.find("content-type"); it != part.headers.end())
            part.contentType = it->second;
        parts.push_back(std::move(part));
        // end points at the CRLF before the delimiter; adding next.size() lands just past it,
        // where the loop expects to start.
        pos = end + next.size();
    }
}

Reply jsonReply(int status, const Json& body) {
    Reply r;
    r.status = status;
    // Invalid UTF-8 is written as the replacement character; the default handler would throw.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
}

Reply textReply(int status, std::string text) {
    Reply r;
    r.status = status;
    r.contentType = "text/plain";
    r.body = std::move(text);
    return r;
}

Reply okReply(const Json& d, const std::optional<std::string>& r, int64_t t, const std::string& m) {
    Json body{{"s", "1"}, {"m", m}};
    if (r) body["r"] = *r;
    // The time goes out as a string. Json keeps insertion order, so "r" stays ahead of "t".
    body["t"] = std::to_string(t);
    body["d"] = d;
    return jsonReply(200, body);
}

Reply refuseReply(const std::string& m, const std::optional<std::string>& r, int64_t t,
                  const std::string& s) {
    Json body{{"s", s}, {"m", m}};
    if (r) body["r"] = *r;
    body["t"] = std::to_string(t);
    return jsonReply(200, body);
}

Reply partnerOk(const Json& data) {
    return jsonReply(200, Json{{"code", "1"}, {"msg", "success"}, {"data", data}});
}

Reply partnerRefuse(const std::string& msg) {
    return jsonReply(200, Json{{"code", "0"}, {"msg", msg}, {"data", Json::object()}});
}

}  // namespace devhost
