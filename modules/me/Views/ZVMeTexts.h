#pragma once
// Filling the screens' "%@" formats: an absent value gives the empty text,
// never "(null)".
#include <optional>
#include <string>

namespace zvme {

// `format` with its first "%@" replaced by `value` ("" when absent).
std::string format(const std::string& format, const std::optional<std::string>& value);
// The same with two values, in order.
std::string format(const std::string& format, const std::optional<std::string>& first,
                   const std::optional<std::string>& second);

}  // namespace zvme
