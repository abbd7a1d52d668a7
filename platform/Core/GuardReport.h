#pragma once
// Reports from the checked operations of the platform's own stand-ins (user
// defaults, cache): a call with an absent key or value is refused and its
// text is handed to one process-wide handler. The platform sits below the
// logging kit, so the base library installs a handler that writes the text
// at error level; until then each report is one stderr line.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

using GuardReportHandler = std::function<void(const std::string& text)>;

// Installs `handler`; nullptr restores the default stderr line.
void setGuardReportHandler(GuardReportHandler handler);
// Hands `text` to the installed handler (called outside any lock, so a
// handler may report again or replace itself).
void reportGuardViolation(std::string text);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// True for the C++ forms of an absent (nil) argument: a null pointer or
// shared pointer, an empty optional. Plain values are never absent.
template <class T>
bool isAbsentArgument(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
        return value == nullptr;
    } else if constexpr (std::is_null_pointer_v<T>) {
        return true;
    } else {
        return false;
    }
}

// The platform's text for an argument in a report: "(null)" when absent,
// the text of strings, the value of numbers, the description of objects
// that have one, else a neutral placeholder (values are never dumped, so a
// report cannot carry a cached secret by accident).
template <class T>
std::string describeArgument(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return value ? describeArgument(*value) : std::string("(null)");
    } else if constexpr (std::is_null_pointer_v<T>) {
        return "(null)";
    } else if constexpr (std::is_array_v<T>) {
        return std::string(value);  // a string literal is never absent
    } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> ||
                         std::is_same_v<std::decay_t<T>, char*>) {
        return value ? std::string(value) : std::string("(null)");
    } else if constexpr (requires {
                             value.is_string();
                             value.dump();
                         }) {
        // A JSON value: its text when it is one, else its kind only.
        if (value.is_string()) return value.template get<std::string>();
        if (value.is_number()) return value.dump();
        return "<object>";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "1" : "0";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
        if (value == nullptr) return "(null)";
        if constexpr (requires { value->description(); }) {
            return value->description();
        } else {
            return "<object>";
        }
    } else if constexpr (requires { value.description(); }) {
        return value.description();
    } else {
        return "<object>";
    }
}

}  // namespace detail

}  // namespace platform
