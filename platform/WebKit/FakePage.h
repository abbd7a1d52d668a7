#pragma once
// What the deterministic engine reads from a served page: its title and its
// directives, a JSON block in <script type="application/x-pf-fake"> that
// says what the page does when it loads and on each named trigger:
//
//   {"onload":   [action, …],
//    "triggers": {"verify": [action, …], …}}
//
// An action is one of
//   {"postMessage": "successCallback", "body": <any JSON>}
//   {"alert": "text"}   {"confirm": "text"}   {"prompt": "text", "default": "text"}
//   {"open": "url"}       a new window (target=_blank, window.open)
//   {"navigate": "url"}   the page goes to another address
//   {"setItem": ["key", "value"]}   a local storage write
// A page for both engines carries real buttons for the real one and this
// block, naming the same messages, for the deterministic one.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.h"

namespace platform::webkit {

struct FakePage {
    std::string title;
    std::vector<JsonValue> onload;
    std::map<std::string, std::vector<JsonValue>> triggers;
};

// A page without a directive block (or with one that does not parse) has
// none; its title still counts.
FakePage parseFakePage(std::string_view html);

// The text of the first <title> element, entities decoded, white space
// collapsed; empty when there is none.
std::string htmlTitle(std::string_view html);

}  // namespace platform::webkit
