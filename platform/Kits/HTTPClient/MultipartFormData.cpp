/*
 * Turns form fields, files and custom parts into the bytes of a multipart/form-data body. The
 * field and file methods build a Content-Disposition header with escaped names and hand it to the
 * Headers overload of appendPartWithHeaders, as does the dictionary overload; that one place
 * strips line breaks and stores the part. Nothing is joined until body() writes the stored parts
 * with the boundary between them. Take contentType() and body() from the same object, or the
 * boundaries will not match.
 */
#include "Kits/HTTPClient/MultipartFormData.h"

#include <cstdio>

#include "Darwin/Random.h"

namespace kits {
namespace {

// Quoted names in Content-Disposition: a quote or a line break would end
// the value or the header early, so they travel percent-escaped, the way
// browsers encode form-data names.
std::string quotedParameter(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// A line break inside a part's header would start a new header or end the
// header block early and shift the body: drop them.
std::string headerText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

void append(NSData& out, std::string_view text) {
    out.appendBytes(text.data(), text.size());
}

}  // namespace

std::string createMultipartFormBoundary() {
    // The text needs 25 characters and a terminator: 9 for "Boundary+" and 8 for each zero-padded
    // number, so it fits in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "Boundary+%08X%08X", platform::arc4random_uniform(0xFFFFFFFFu),
                  platform::arc4random_uniform(0xFFFFFFFFu));
    return text;
}

std::string MultipartFormData::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

void MultipartFormData::appendPartWithFormData(const NSData& data, std::string_view name) {
    // The name is escaped before headerText() sees it, so a line break in it survives as %0D%0A
    // instead of being dropped.
    appendPartWithHeaders(
        Headers{{"Content-Disposition", "form-data; name=\"" + quotedParameter(name) + "\""}},
        data);
}

void MultipartFormData::appendPartWithFileData(const NSData& data, std::string_view name,
                                               std::string_view fileName,
                                               std::string_view mimeType) {
    appendPartWithHeaders(
        Headers{{"Content-Disposition", "form-data; name=\"" + quotedParameter(name) +
                                            "\"; filename=\"" + quotedParameter(fileName) + "\""},
                {"Content-Type", std::string(mimeType)}},
        data);
}

void MultipartFormData::appendPartWithHeaders(const JsonValue& headers, const NSData& body) {
    // Stays empty when `headers` is not a dictionary; the part is then added without headers.
    Headers list;
    if (headers.is_object()) {
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // Strings are taken raw because dump() would put quotes round them. The replace
            // handler turns invalid UTF-8 into a replacement character where the default would
            // throw.
            list.emplace_back(it.key(), it.value().is_string()
                                            ? it.value().get<std::string>()
                                            : it.value().dump(-1, ' ', false,
                                                              JsonValue::error_handler_t::replace));
        }
    }
    appendPartWithHeaders(std::move(list), body);
}

void MultipartFormData::appendPartWithHeaders(Headers headers, const NSData& body) {
    for (auto& [name, value] : headers) {
        name = headerText(name);
        value = headerText(value);
    }
    parts_.push_back({std::move(headers), body});
}

NSData MultipartFormData::body() const {
    NSData out;
    if (parts_.empty()) return out;
    for (size_t i = 0; i < parts_.size(); ++i) {
        append(out, i == 0 ? "--" : "\r\n--");
        append(out, boundary_);
        append(out, "\r\n");
        for (const auto& [name, value] : parts_[i].headers) {
            append(out, name);
            append(out, ": ");
            append(out, value);
            append(out, "\r\n");
        }
        // This blank line ends the headers and is written even when there are none, because a
        // reader needs it to find the body.
        append(out, "\r\n");
        out.appendData(parts_[i].body);
    }
    // The leading line break belongs to the boundary, not to the part, so a body that itself ends
    // in a line break keeps it.
    append(out, "\r\n--");
    append(out, boundary_);
    append(out, "--\r\n");
    return out;
}

}  // namespace kits
