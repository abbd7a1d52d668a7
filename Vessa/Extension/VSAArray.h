#pragma once
// Pipeline operations on ordered lists. Closures run synchronously on the
// caller's thread, in index order, before the operation returns.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/Json.h"
#include "Core/NSAssertionHandler.h"

namespace vsa::detail {
template <class T>
std::string elementText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return value.is_string() ? value.template get<std::string>()
                                 : value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "1" : "0";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return JsonValue(value).dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    } else {
        return value.description();
    }
}
}  // namespace vsa::detail

// The closure's results in index order; a result of nothing is dropped.
template <class T, class F>
auto vsa_map(const std::vector<T>& list, F&& fn) {
    using R = typename std::invoke_result_t<F, const T&, size_t>::value_type;
    std::vector<R> out;
    out.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (auto r = fn(list[i], i)) out.push_back(std::move(*r));
    }
    return out;
}

template <class T, class F>
std::vector<T> vsa_filter(const std::vector<T>& list, F&& fn) {
    std::vector<T> out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (fn(list[i], i)) out.push_back(list[i]);
    }
    return out;
}

template <class T, class F>
void vsa_each(const std::vector<T>& list, F&& fn) {
    for (size_t i = 0; i < list.size(); ++i) fn(list[i], i);
}

// fn(element, index, bool* stop); stops once the closure sets *stop.
template <class T, class F>
void vsa_foreach(const std::vector<T>& list, F&& fn) {
    bool stop = false;
    for (size_t i = 0; i < list.size() && !stop; ++i) fn(list[i], i, &stop);
}

// Visits the elements at `indexes`, in that list's order; an index at or
// beyond the count is skipped.
template <class T, class F>
void vsa_each(const std::vector<T>& list, const std::vector<uint64_t>& indexes, F&& fn) {
    for (uint64_t index : indexes) {
        if (index < list.size()) fn(list[index], static_cast<size_t>(index));
    }
}

// Folds: fn(element, index, accumulated) gives the next accumulated value.
template <class T, class A, class F>
A vsa_reduce(const std::vector<T>& list, A initial, F&& fn) {
    A acc = std::move(initial);
    for (size_t i = 0; i < list.size(); ++i) acc = fn(list[i], i, std::move(acc));
    return acc;
}

// Chunks of exactly `size` elements; the shorter last chunk only when
// `keepRemainder`. A size of 0 is a programming error: reported through
// NSAssert and answered with nothing.
template <class T>
std::optional<std::vector<std::vector<T>>> vsa_split(const std::vector<T>& list, int64_t size,
                                                     bool keepRemainder) {
    NSAssert(size != 0, "vsa_split方法中，count不能为0");
    if (size <= 0) return std::nullopt;
    std::vector<std::vector<T>> chunks;
    const auto n = static_cast<size_t>(size);
    for (size_t start = 0; start < list.size(); start += n) {
        const size_t end = std::min(list.size(), start + n);
        if (end - start == n || keepRemainder) {
            chunks.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start),
                                list.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    return chunks;
}

template <class T>
std::string vsa_joinedString(const std::vector<T>& list, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out.append(separator);
        out += vsa::detail::elementText(list[i]);
    }
    return out;
}

// A mutable receiver is extended in place and returned itself …
template <class T>
std::vector<T>& vsa_joined(std::vector<T>& receiver, const std::vector<T>& other) {
    receiver.insert(receiver.end(), other.begin(), other.end());
    return receiver;
}
// … any other receiver gives a new list and stays unchanged.
template <class T>
std::vector<T> vsa_joined(const std::vector<T>& receiver, const std::vector<T>& other) {
    std::vector<T> joined = receiver;
    joined.insert(joined.end(), other.begin(), other.end());
    return joined;
}

// fn(element, index, bool* stop) → bool; the first element it accepts.
template <class T, class F>
std::optional<T> vsa_firstObjectPassingTest(const std::vector<T>& list, F&& fn) {
    bool stop = false;
    for (size_t i = 0; i < list.size() && !stop; ++i) {
        if (fn(list[i], i, &stop)) return list[i];
    }
    return std::nullopt;
}

// Each distinct element (by ==) once; the order is not part of the contract.
template <class T>
std::vector<T> vsa_unique(const std::vector<T>& list) {
    std::vector<T> out;
    for (const T& value : list) {
        bool seen = false;
        for (const T& kept : out) {
            if (kept == value) {
                seen = true;
                break;
            }
        }
        if (!seen) out.push_back(value);
    }
    return out;
}

struct NSArrayOperations {
    template <class T, class F>
    static auto map(const std::vector<T>& list, F&& fn) {
        return vsa_map(list, std::forward<F>(fn));
    }
};
