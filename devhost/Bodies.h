// Request bodies the client sends and the reply shapes the host answers with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devhost {

using Json = nlohmann::ordered_json;

// One part of a multipart/form-data body. Header names are lower-cased.
struct Part {
    std::map<std::string, std::string> headers;
    std::string name;         // empty for a part without a form name
    std::string filename;     // empty unless given
    std::string contentType;  // empty unless given
    std::string body;
};

// The boundary parameter of a "multipart/form-data; boundary=…" type.
std::optional<std::string> multipartBoundary(std::string_view contentType);
// Splits a multipart body. A part may have no header at all or an empty body
// (the client sends a part made of headers only). nullopt when malformed.
[[nodiscard]] std::optional<std::vector<Part>> parseMultipart(std::string_view body,
                                                              std::string_view boundary);
// Outside JSON nests no deeper than this; a deeper text is refused before it
// is parsed, so neither the parser nor code walking the value recursively can
// run out of stack.
inline constexpr int kMaxJsonDepth = 64;
// Parses a JSON text from outside; nullopt when it is not JSON or nests
// arrays and objects deeper than maxDepth.
[[nodiscard]] std::optional<Json> parseJsonBody(std::string_view text,
                                                int maxDepth = kMaxJsonDepth);

// The media type without parameters, lower-cased ("application/json").
std::string mediaType(std::string_view contentType);

// A reply ready to be written.
struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"s":"1","m":m,"r":…,"t":…,"d":d}; "r" only when given.
Reply okReply(const Json& d, const std::optional<std::string>& r, int64_t t,
              const std::string& m = "success");
// {"s":status,"m":m,"t":…} with HTTP 200.
Reply refuseReply(const std::string& m, const std::optional<std::string>& r, int64_t t,
                  const std::string& s = "-1");
// {"code":"1","msg":"success","data":data}.
Reply partnerOk(const Json& data);
// {"code":"0","msg":msg,"data":{}}.
Reply partnerRefuse(const std::string& msg);
Reply jsonReply(int status, const Json& body);
Reply textReply(int status, std::string text);

}  // namespace devhost
