#pragma once
// The base of every request and reply record of the service's JSON API.
// Fields are declared once with PF_FIELDS; this class maps them to and from
// JSON dictionaries:
//   - each field is read under its JSON key (keyMapperDictionary, else its
//     own name); a dotted key such as "d.name" is a path into nested
//     dictionaries; keys no field claims are ignored;
//   - a required field (propertyIsOptional false) whose key is absent or
//     null fails the creation, as does a value that cannot be converted;
//   - numbers and text convert both ways where a field asks for the other;
//   - writing leaves out every field without a value.
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Vessa/Networking/Records/RXFieldTraits.h"

// Domain and codes of the mapper's own errors (carried as the underlying
// error of a failed reply mapping).
inline constexpr const char* RXJSONModelErrorDomain = "RXJSONModel";
enum RXJSONModelErrorCode : int64_t {
    RXJSONModelErrorInvalidData = 1,   // the input is not a dictionary
    RXJSONModelErrorMissingKey = 2,    // a required key is absent
    RXJSONModelErrorTypeMismatch = 3,  // a value cannot become its field's type
    RXJSONModelErrorNotARecord = 4,    // the class is not a record class
};

class RXJSONModel : public NSObject {
    PF_CLASS(RXJSONModel, NSObject)
  public:
    // Property name -> JSON key or dotted path. Subclasses return their
    // parent's map joined with their own entries (see joinedKeyMap).
    virtual JsonValue keyMapperDictionary() const { return JsonValue::object(); }
    // The JSON key (or path) of the property `name`.
    virtual std::string keyForProperty(const std::string& name) const;
    // Whether `name` may be absent. Records mark nearly all fields optional.
    virtual bool propertyIsOptional(const std::string& name) const;
    // Fields the mapper neither reads nor writes.
    virtual bool propertyIsIgnored(const std::string& name) const;
    // Called once before each reading or writing of this record; a class
    // can check its key map here.
    virtual void validateKeyMapper() const {}

    // Fills this record from `dict`. On failure returns false, sets `error`
    // (domain RXJSONModelErrorDomain) and leaves the record partly filled.
    [[nodiscard]] bool fillFromDictionary(const JsonValue& dict, NSError* error);

    // A new record of `cls` from `dict`, or nullptr with `error` set.
    [[nodiscard]] static Ref<RXJSONModel> modelOfClass(const ClassInfo& cls, const JsonValue& dict,
                                                       NSError* error);
    template <class T>
    [[nodiscard]] static Ref<T> modelWithDictionary(const JsonValue& dict,
                                                    NSError* error = nullptr) {
        return std::dynamic_pointer_cast<T>(modelOfClass(T::classInfo(), dict, error));
    }

    // Every field holding a value, under its JSON key.
    JsonValue toDictionary() const;
    // toDictionary as compact JSON text.
    std::string toJSONString() const;

    // `parent` with `own` entries added (own wins on a clash).
    static JsonValue joinedKeyMap(JsonValue parent, const JsonValue& own);
};
