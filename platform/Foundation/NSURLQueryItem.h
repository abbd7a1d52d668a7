#pragma once
// One "name=value" pair of a URL query. A pair written without '=' has no
// value, which differs from an empty value ("name=").
#include <optional>
#include <string>

struct NSURLQueryItem {
    std::string name;
    std::optional<std::string> value;

    static NSURLQueryItem queryItemWithName(std::string name, std::optional<std::string> value) {
        return NSURLQueryItem{std::move(name), std::move(value)};
    }
    bool operator==(const NSURLQueryItem&) const = default;
};
