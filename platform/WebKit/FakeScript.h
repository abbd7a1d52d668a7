#pragma once
// The few statements the deterministic engine runs itself: local storage
// reads and writes with JavaScript string literal arguments,
//   localStorage.setItem('k', "v"); localStorage.getItem('k');
//   localStorage.removeItem('k'); localStorage.clear();
// A script of anything else is recorded, not run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::webkit {

struct StorageStatement {
    enum class Kind { SetItem, GetItem, RemoveItem, Clear };
    Kind kind = Kind::GetItem;
    std::string key;
    std::string value;
};

// The string a JavaScript string literal ('…' or "…", with \\ \' \" \n
// \r \t \0 \b \f \v \xXX \uXXXX and \u{…} escapes, surrogate pairs joined)
// starting at `pos` stands for, as UTF-8; `pos` moves past it. Empty on a
// malformed literal.
std::optional<std::string> parseJsStringLiteral(std::string_view source, size_t& pos);

// The statements of `source` when it consists only of local storage
// statements (each ended by ';' or the end); empty otherwise.
std::optional<std::vector<StorageStatement>> parseStorageScript(std::string_view source);

}  // namespace platform::webkit
