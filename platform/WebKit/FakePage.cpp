/*
 * Extracts a page's title and scripted actions by text search, without building a document tree.
 * Tags are found in a lower-cased copy, and the same offsets then cut the original, so titles and
 * JSON keep their case. Malformed input yields empty results, not errors.
 */
#include "WebKit/FakePage.h"

#include <algorithm>
#include <cctype>

namespace platform::webkit {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // Changes one byte to one byte, so offsets in the copy hold for the original. The unsigned
    // parameter matters because tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Works in one pass and does not rescan its output: "&amp;lt;" becomes "&lt;", not "<". Entities
// outside the table are copied as they stand.
std::string decodeEntities(std::string_view s) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
        {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&') {
            for (const auto& [from, to] : named) {
                if (s.substr(i, from.size()) == from) {
                    out += to;
                    i += from.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i++];
    }
    return out;
}

std::string collapseSpace(std::string_view s) {
    std::string out;
    bool space = false;
    for (unsigned char c : s) {
        if (std::isspace(c)) {
            // A space is held back until another visible character follows, and is dropped while
            // the output is empty. So "  a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += char(c);
    }
    return out;
}

// Anything but an array gives an empty list, and elements that are not objects are dropped.
std::vector<JsonValue> actionList(const JsonValue& v) {
    std::vector<JsonValue> out;
    if (!v.is_array()) return out;
    for (const auto& a : v)
        if (a.is_object()) out.push_back(a);
    return out;
}

}  // namespace

std::string htmlTitle(std::string_view html) {
    const std::string low = lower(html);
    const size_t open = low.find("<title");
    if (open == std::string::npos) return {};
    const size_t start = low.find('>', open);
    if (start == std::string::npos) return {};
    const size_t end = low.find("</title", start);
    if (end == std::string::npos) return {};
    // Decoding comes first, so a "&nbsp;" turns into a plain space and is collapsed or trimmed
    // like the rest.
    return collapseSpace(decodeEntities(html.substr(start + 1, end - start - 1)));
}

FakePage parseFakePage(std::string_view html) {
    FakePage page;
    page.title = htmlTitle(html);
    const std::string low = lower(html);
    for (size_t at = low.find("<script"); at != std::string::npos;
         at = low.find("<script", at + 1)) {
        const size_t tagEnd = low.find('>', at);
        if (tagEnd == std::string::npos) break;
        const std::string tag = low.substr(at, tagEnd - at);
        // Ordinary scripts are passed over; the first one of this type ends the search, even if
        // its JSON turns out to be unusable.
        if (tag.find("application/x-pf-fake") == std::string::npos) continue;
        // The first "</script" ends the block, even inside a JSON string.
        const size_t close = low.find("</script", tagEnd);
        if (close == std::string::npos) break;
        // With exceptions turned off, a parse error gives a discarded value, which fails the
        // object test below.
        auto json = JsonValue::parse(html.substr(tagEnd + 1, close - tagEnd - 1), nullptr, false);
        if (!json.is_object()) break;
        if (json.contains("onload")) page.onload = actionList(json["onload"]);
        if (json.contains("triggers") && json["triggers"].is_object()) {
            for (auto it = json["triggers"].begin(); it != json["triggers"].end(); ++it)
                page.triggers[it.key()] = actionList(it.value());
        }
        break;
    }
    return page;
}

}  // namespace platform::webkit
