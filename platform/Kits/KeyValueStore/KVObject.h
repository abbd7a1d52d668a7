#pragma once
// One value of the key-value store: a JSON value (text, number, array,
// dictionary) or a record object archived through field reflection. An
// empty KVObject (null JSON and no record) means "no value".
#include <optional>
#include <string>
#include <type_traits>

#include "Core/Json.h"
#include "Core/NSObject.h"

namespace kits {

class KVObject {
  public:
    KVObject() = default;
    KVObject(std::nullptr_t) {}
    KVObject(JsonValue json) : json_(std::move(json)) {}
    KVObject(const char* text) : json_(text ? JsonValue(text) : JsonValue()) {}
    KVObject(std::string text) : json_(std::move(text)) {}
    template <class T, std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
    KVObject(Ref<T> record) : record_(std::move(record)) {}

    // True when there is no value.
    bool empty() const { return !record_ && json_.is_null(); }
    explicit operator bool() const { return !empty(); }
    bool isRecord() const { return record_ != nullptr; }

    // The JSON value (null for a record or no value).
    const JsonValue& json() const { return json_; }
    const Ref<NSObject>& record() const { return record_; }
    // The record as `T`, or nullptr when it is not one.
    template <class T>
    Ref<T> recordAs() const {
        return std::dynamic_pointer_cast<T>(record_);
    }
    // The text, when the value is a JSON string.
    std::optional<std::string> string() const {
        if (json_.is_string()) return json_.get<std::string>();
        return std::nullopt;
    }

  private:
    JsonValue json_;
    Ref<NSObject> record_;
};

}  // namespace kits
