/*
 * Turns text into URL values and moves query parameters between URL text and JSON dictionaries.
 * parseURL is the gate: it rejects text with illegal characters or escapes and cuts the rest into
 * parts that the query functions and vsa_URLFromString build on. Appending parameters makes a full
 * round trip: parse, split the query into items, merge them in a dictionary, turn that back into
 * items and write the text anew around the untouched front part and fragment.
 */
#include "Vessa/Extension/VSAURL.h"

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Foundation/URLParts.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Extension/VSAString.h"

using namespace vsa::detail;

namespace {

struct URLParts {
    std::string beforeQuery;  // scheme, authority and path
    std::optional<std::string> query;
    // Kept without its "#", which vsa_urlStringByAppendingParams writes back.
    std::optional<std::string> fragment;
    bool isFile = false;
    std::string path;
};

// Only URL characters and well-formed escapes; the structure comes from the
// platform's URL splitter.
std::optional<URLParts> parseURL(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (!isLegalURLByte(static_cast<unsigned char>(c))) return std::nullopt;
    // Only the success of the decoding counts; the decoded bytes are dropped so that the parts
    // keep their escapes.
    if (!platform::detail::percentDecodeBytes(text)) return std::nullopt;
    const auto split = platform::detail::splitURL(text, platform::detail::URLCheck::Structure);
    // At most one "#": a second one would sit inside the fragment.
    if (!split || (split->fragment && split->fragment->find('#') != std::string_view::npos))
        return std::nullopt;
    URLParts parts;
    parts.beforeQuery = std::string(text.substr(0, split->pathEnd));
    if (split->query) parts.query = std::string(*split->query);
    if (split->fragment) parts.fragment = std::string(*split->fragment);
    // "scheme://authority/path" gives the path alone; any other form keeps
    // everything before the query.
    const bool full = !split->scheme.empty() && split->hasAuthority;
    parts.isFile = full && split->scheme == "file";
    // "mailto:x" has a scheme but no authority, so its path is the whole "mailto:x".
    parts.path = std::string(full ? split->path : text.substr(0, split->pathEnd));
    return parts;
}

// Splits at "&" before decoding, so an escaped "%26" stays inside its value. "a=1&b&c=x=y" gives a
// with "1", b without a value, and c with "x=y".
std::vector<VSAURLQueryItem> itemsOfQuery(std::string_view query) {
    std::vector<VSAURLQueryItem> items;
    // The parser's single decoding; an undecodable piece stays as written.
    auto decode = [](std::string_view s) {
        auto d = vsa_urlDecoded(s);
        return d ? *d : std::string(s);
    };
    for (const std::string& piece : componentsSeparatedByString(query, "&")) {
        VSAURLQueryItem item;
        // Only the first "=" separates; later ones belong to the value.
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            item.name = decode(piece);
        } else {
            item.name = decode(std::string_view(piece).substr(0, eq));
            item.value = decode(std::string_view(piece).substr(eq + 1));
        }
        items.push_back(std::move(item));
    }
    return items;
}

// "&", "=", "+" and "#" are escaped here even where the platform's query set allows them, because
// they would change how the query splits or decodes. "a&b c" becomes "a%26b%20c"; each byte of a
// non-ASCII character is escaped on its own.
std::string encodeQueryPart(std::string_view s) {
    static const NSCharacterSet allowed = NSCharacterSet::URLQueryAllowedCharacterSet();
    return platform::detail::percentEncodeBytes(s, [](unsigned char c) {
        return c < 0x80 && c != '&' && c != '=' && c != '+' && c != '#' &&
               allowed.characterIsMember(c);
    });
}

}  // namespace

namespace vsa::detail {
// A string must not go through dump, which would put quotes around it. The replace handler
// substitutes invalid UTF-8 instead of throwing. true gives "true" and [1,2] gives "[1,2]".
std::string textForm(const JsonValue& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}
}  // namespace vsa::detail

std::optional<VSAURL> vsa_URLFromString(std::string_view text) {
    auto parts = parseURL(text);
    if (!parts) return std::nullopt;
    VSAURL url;
    url.absoluteString = std::string(text);
    url.isFileURL = parts->isFile;
    url.path = std::move(parts->path);
    return url;
}

std::optional<VSAURL> vsa_URLWithString(std::string_view text) {
    std::string trimmed = vsa_trimed(text);
    if (trimmed.empty()) return std::nullopt;
    // vsa_urlEncoded leaves "%" alone, so escapes already present are not doubled: "a%20b c"
    // becomes "a%20b%20c".
    if (trimmed.find(' ') != std::string::npos) trimmed = vsa_urlEncoded(trimmed);
    if (hasPrefix(trimmed, "/")) {
        // A file URL names a path: escape what a URL cannot hold as it is.
        auto url = vsa_URLFromString("file://" + vsa_urlEncoded(trimmed));
        if (!url) return std::nullopt;
        url->isFileURL = true;
        url->path = trimmed;
        return url;
    }
    return vsa_URLFromString(trimmed);
}

// The explicit string_view selects the text overload; handing over the JsonValue itself would
// select the template that calls this function again.
std::optional<VSAURL> vsa::detail::urlWithObject(const JsonValue& object) {
    if (!object.is_string()) return std::nullopt;
    return vsa_URLWithString(std::string_view(object.get_ref<const std::string&>()));
}

std::vector<VSAURLQueryItem> vsa_queryItems(std::string_view url) {
    auto parts = parseURL(url);
    if (!parts || !parts->query) return {};
    return itemsOfQuery(*parts->query);
}

// Shows the double decoding: "%2541" leaves the parser as "%41" and ends in the dictionary as "A".
JsonValue vsa_parameters(std::string_view url) {
    return vsa_mapQueryItemsToDictionary(vsa_queryItems(url));
}

std::optional<std::string> vsa_valueForQuery(std::string_view url, std::string_view name) {
    for (const auto& item : vsa_queryItems(url)) {
        // The first match ends the search. A match without "=" returns nothing, just like a name
        // that does not occur.
        if (item.name && *item.name == name) return item.value;
    }
    return std::nullopt;
}

std::optional<std::string> vsa_urlStringByAppendingParams(std::string_view url,
                                                          const JsonValue& params) {
    auto parts = parseURL(url);
    if (!parts) return std::nullopt;
    JsonValue merged = vsa_mapQueryItemsToDictionary(parts->query ? itemsOfQuery(*parts->query)
                                                                  : std::vector<VSAURLQueryItem>{});
    if (params.is_object()) {
        for (const auto& [key, value] : params.items()) merged[key] = value;
    }
    std::string out = parts->beforeQuery;
    bool first = true;
    for (const auto& item : vsa_mapDictionaryToQueryItems(merged)) {
        // Written per item, so an empty result leaves no bare "?" behind.
        out.push_back(first ? '?' : '&');
        first = false;
        out += encodeQueryPart(item.name.value_or(""));
        if (item.value) {
            out.push_back('=');
            out += encodeQueryPart(*item.value);
        }
    }
    // The fragment is already in its encoded form and is copied as it is; it has to follow the
    // query.
    if (parts->fragment) {
        out.push_back('#');
        out += *parts->fragment;
    }
    return out;
}

JsonValue vsa_mapQueryItemsToDictionary(const std::vector<VSAURLQueryItem>& items) {
    JsonValue dict = JsonValue::object();
    for (const auto& item : items) {
        // "a=" has an empty value and is kept; a bare "a" has none and is skipped.
        if (!item.name || !item.value) {
            LOG_WARNING("%s = %s", item.name ? item.name->c_str() : "(null)",
                        item.value ? item.value->c_str() : "(null)");
            continue;
        }
        auto name = vsa_urlDecoded(*item.name);
        auto value = vsa_urlDecoded(*item.value);
        if (!name || !value) continue;
        dict[*name] = *value;
    }
    return dict;
}

std::vector<VSAURLQueryItem> vsa_mapDictionaryToQueryItems(const JsonValue& dictionary) {
    std::vector<VSAURLQueryItem> items;
    if (!dictionary.is_object()) return items;
    for (const auto& [key, value] : dictionary.items()) {
        items.push_back({key, textForm(value)});
    }
    return items;
}
