/*
 * Converts between JSON text and JsonValue, reporting each refusal as an NSError plus an empty
 * result. Reading goes through a depth-bounded parser and then checks the top-level type. The
 * writing entry points meet in one helper, which checks the top level, looks for values JSON
 * cannot express and only then serializes; a std::any is first unpacked into a JsonValue. The
 * validity check runs the same helper and drops its output.
 */
#include "Foundation/NSJSONSerialization.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "Core/BoundedJson.h"
#include "Foundation/NSError.h"

namespace {
NSError readError(const std::string& why) {
    return NSError::make(NSCocoaErrorDomain, NSPropertyListReadCorruptError, why);
}

NSError writeError(const std::string& why) {
    return NSError::make(NSCocoaErrorDomain, NSPropertyListWriteInvalidError, why);
}

// Finds the first value no JSON text can hold; depth-first, iterative so a
// deep value cannot overflow the stack.
std::optional<std::string> firstUnwritable(const JsonValue& root) {
    std::vector<const JsonValue*> todo{&root};
    while (!todo.empty()) {
        // Taking from the back visits the last child first, so with several bad values this order
        // decides which one is reported.
        const JsonValue* v = todo.back();
        todo.pop_back();
        // Has to be caught here because dump() does not fail on such a number; it writes null in
        // its place.
        if (v->is_number_float() && !std::isfinite(v->get<double>())) {
            return std::string("Invalid number value (NaN or infinity) in JSON write");
        }
        if (v->is_binary()) return std::string("Invalid type (binary) in JSON write");
        if (v->is_structured()) {
            for (auto it = v->begin(); it != v->end(); ++it) todo.push_back(&*it);
        }
    }
    return std::nullopt;
}

std::optional<NSData> write(const JsonValue& object, NSJSONWritingOptions options, NSError* error) {
    // Without FragmentsAllowed, a bare string, number, boolean or null is refused even though it
    // could be written.
    if (!(options & NSJSONWritingFragmentsAllowed) && !object.is_structured()) {
        setError(error, writeError("Invalid top-level type in JSON write"));
        return std::nullopt;
    }
    if (auto why = firstUnwritable(object)) {
        setError(error, writeError(*why));
        return std::nullopt;
    }
    try {
        // An indent of -1 selects the compact form; 0 would still put line breaks between the
        // elements.
        const int indent = (options & NSJSONWritingPrettyPrinted) ? 2 : -1;
        std::string text;
        if (options & NSJSONWritingSortedKeys) {
            // nlohmann::json (not ordered) keeps its objects sorted by key.
            text = nlohmann::json(object).dump(indent, ' ', false,
                                               nlohmann::json::error_handler_t::strict);
        } else {
            text = object.dump(indent, ' ', false, JsonValue::error_handler_t::strict);
        }
        return NSData::fromString(text);
    } catch (const nlohmann::json::exception& e) {
        // Only invalid UTF-8 in a string gets here.
        setError(error, writeError(std::string("Invalid string in JSON write: ") + e.what()));
        return std::nullopt;
    }
}
}  // namespace

std::optional<JsonValue> NSJSONSerialization::JSONObjectWithData(const NSData& data,
                                                                 NSJSONReadingOptions options,
                                                                 NSError* error) {
    if (data.empty()) {
        setError(error, readError("No JSON text (empty data)"));
        return std::nullopt;
    }
    const char* begin = reinterpret_cast<const char*>(data.bytes());
    platform::BoundedJsonResult read =
        platform::parseJsonBounded(std::string_view(begin, data.length()));
    // Tested before the missing value so that excessive nesting gets its own message instead of
    // the general one for invalid text.
    if (read.tooDeep) {
        setError(error, readError("JSON text nested too deeply"));
        return std::nullopt;
    }
    // Tests whether parsing gave a result, not whether the result is JSON null.
    if (!read.value) {
        setError(error, readError("The data is not valid JSON text"));
        return std::nullopt;
    }
    // The text 3 parses well but is refused here unless AllowFragments is set.
    if (!(options & NSJSONReadingAllowFragments) && !read.value->is_structured()) {
        setError(error,
                 readError("JSON text did not start with array or object and option to allow "
                           "fragments not set"));
        return std::nullopt;
    }
    return std::move(read.value);
}

std::optional<NSData> NSJSONSerialization::dataWithJSONObject(const JsonValue& object,
                                                              NSJSONWritingOptions options,
                                                              NSError* error) {
    return write(object, options, error);
}

std::optional<NSData> NSJSONSerialization::dataWithDynamicObject(const std::any& object,
                                                                 NSJSONWritingOptions options,
                                                                 NSError* error) {
    JsonValue v;
    // any_cast matches the exact stored type and converts nothing, which is why each integer width
    // has its own branch; a short or a non-const char* falls through to the error. The pointer
    // form yields null on a mismatch instead of throwing.
    if (auto* j = std::any_cast<JsonValue>(&object))
        v = *j;
    else if (auto* s = std::any_cast<std::string>(&object))
        v = *s;
    else if (auto* c = std::any_cast<const char*>(&object)) {
        // A null pointer must be stopped here, as building a string from it is undefined
        // behaviour.
        if (!*c) {
            setError(error, writeError("Invalid type (null string) in JSON write"));
            return std::nullopt;
        }
        v = *c;
    } else if (auto* b = std::any_cast<bool>(&object))
        v = *b;
    else if (auto* i = std::any_cast<int>(&object))
        v = *i;
    else if (auto* l = std::any_cast<long>(&object))
        v = *l;
    else if (auto* ll = std::any_cast<long long>(&object))
        v = *ll;
    else if (auto* u = std::any_cast<unsigned>(&object))
        v = *u;
    else if (auto* ul = std::any_cast<unsigned long>(&object))
        v = *ul;
    else if (auto* ull = std::any_cast<unsigned long long>(&object))
        v = *ull;
    else if (auto* d = std::any_cast<double>(&object))
        v = *d;
    else if (auto* f = std::any_cast<float>(&object))
        v = *f;
    else if (std::any_cast<std::nullptr_t>(&object))
        v = nullptr;
    else {
        setError(error, writeError(std::string("Invalid type in JSON write (") +
                                   (object.has_value() ? object.type().name() : "empty") + ")"));
        return std::nullopt;
    }
    // The usual rules still apply: a std::any holding an int passes the unpacking but is refused
    // here unless FragmentsAllowed is set.
    return write(v, options, error);
}

bool NSJSONSerialization::isValidJSONObject(const JsonValue& object) {
    // The trial write is needed because invalid UTF-8 only shows up while serializing, so a check
    // costs as much as a full write.
    return object.is_structured() && !firstUnwritable(object) &&
           write(object, 0, nullptr).has_value();
}
