#pragma once
// The value-or-error record every server call hands to its completion.
// Exactly one of value and error is present when it is built (checked
// through the assertion handler); the setters do not check again.
//
// The value is a std::any holding what the request framework produces: a
// mapped record (stored as Ref<NSObject>, so VSACast.h can narrow it to its
// class), a std::string, NSData, a JsonValue, or a std::vector<std::any> of
// such values (the task executor's list of results).
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"

// What the transport learnt of the reply: address, status and headers.
struct VSAURLResponse {
    std::string URL;
    int64_t statusCode = 0;
    JsonValue allHeaderFields = JsonValue::object();
};

class VSAResult : public NSObject {
    PF_CLASS(VSAResult, NSObject)

  public:
    VSAResult() = default;

    // A result of class R holding `value` and no error.
    template <class R = VSAResult>
    static Ref<R> resultWithValue(std::any value) {
        auto r = alloc<R>();
        r->initWithValue(std::move(value), std::nullopt);
        return r;
    }
    // An object value is kept as Ref<NSObject>, whatever its static type.
    template <class R = VSAResult, class T,
              std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
    static Ref<R> resultWithValue(Ref<T> object) {
        return resultWithValue<R>(objectValue(std::move(object)));
    }
    // A result of class R holding `error` and no value.
    template <class R = VSAResult>
    static Ref<R> resultWithError(NSError error) {
        auto r = alloc<R>();
        r->initWithValue(std::any(), std::move(error));
        return r;
    }

    // The designated initialiser: reports "value and error 至少有一个非空"
    // when both are missing and "value and error 至少有一个为空" when both are
    // present, then stores what it was given. Returns this result.
    VSAResult& initWithValue(std::any value, std::optional<NSError> error);

    const std::any& value() const { return value_; }
    void setValue(std::any value) { value_ = std::move(value); }
    const std::optional<NSError>& error() const { return error_; }
    void setError(std::optional<NSError> error) { error_ = std::move(error); }
    const JsonValue& responseDict() const { return responseDict_; }
    void setResponseDict(JsonValue dict) { responseDict_ = std::move(dict); }
    const std::optional<VSAURLResponse>& responseUrl() const { return responseUrl_; }
    void setResponseUrl(std::optional<VSAURLResponse> response) {
        responseUrl_ = std::move(response);
    }

    // The error's text when there is an error, else the value's.
    std::string description() const override;

    // `object` as the std::any an object value is stored as.
    template <class T>
    static std::any objectValue(Ref<T> object) {
        return std::any(Ref<NSObject>(std::move(object)));
    }

  private:
    std::any value_;
    std::optional<NSError> error_;
    JsonValue responseDict_;  // null until set
    std::optional<VSAURLResponse> responseUrl_;
};

// Text for an error: its domain, code and description.
std::string VSADescribeError(const NSError& error);
// Text for a value as VSAResult stores it: text as is, JSON as compact
// text, an object's description, an error, bytes by length, lists as
// "(a, b)"; "(null)" for nothing.
std::string VSADescribeValue(const std::any& value);
