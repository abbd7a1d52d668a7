#pragma once
// Field reflection: one declaration per record class that the JSON mapper,
// the key-value cache, the SQLite store and archiving all read.
//
//   class KBUser : public NSObject {
//       PF_CLASS(KBUser, NSObject)
//     public:
//       std::string name;
//       int64_t age = 0;
//       PF_FIELDS(KBUser, (name)(age))
//   };
//
// PF_FIELDS lists the class's own fields in declaration order. A class
// without PF_FIELDS has no fields of its own (it does not inherit its base's
// list); allFields() walks the chain. The macro ends in `private:`, like
// PF_CLASS, so put it after the public fields.
//
// Field types map to kinds through FieldTraits<T>, a customisation point:
// Foundation specialises it for NSData (kind Data, travelling as FieldBytes)
// and NSDate (kind Date, travelling as FieldDate).
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

enum class FieldKind {
    String,       // std::string
    Int,          // int64_t (and the narrower integer types)
    Double,       // double
    Float,        // float
    Bool,         // bool
    Number,       // nullable number object: std::optional<int64_t> or std::optional<double>
    Json,         // JsonValue: an array or a dictionary (one C++ type serves both)
    Set,          // std::set<std::string>
    Data,         // bytes
    Date,         // seconds since 1970
    Record,       // Ref<T> of an NSObject subclass; FieldInfo::recordClass says which
    RecordArray,  // std::vector<Ref<T>>
};

const char* fieldKindName(FieldKind kind);

// A date as it travels through reflection: seconds since 1970.
struct FieldDate {
    double secondsSince1970 = 0;
    bool operator==(const FieldDate&) const = default;
};

using FieldBytes = std::vector<uint8_t>;
using FieldRecords = std::vector<Ref<NSObject>>;

// A field's value on its way in or out. monostate means "nothing" (a wrong
// class or an unset value); a nil number or record is an empty optional or
// a null Ref, not monostate.
using FieldValue =
    std::variant<std::monostate, std::string, int64_t, double, float, bool, std::optional<int64_t>,
                 std::optional<double>, JsonValue, std::set<std::string>, FieldBytes, FieldDate,
                 Ref<NSObject>, FieldRecords>;

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::String;
    const ClassInfo* recordClass = nullptr;  // Record and RecordArray only
    // Reads the field of `object` (monostate when object is not of the class).
    std::function<FieldValue(const NSObject& object)> get;
    // Stores `value`; false (and the field untouched) when the value has the
    // wrong type for the field or object is not of the class.
    std::function<bool(NSObject& object, const FieldValue& value)> set;
};

enum class FieldOrder {
    OwnThenBases,  // the store's column order
    BasesThenOwn,  // JSON order
};

// Every field of `cls` and its superclasses, in `order`. The pointers stay
// valid for the life of the process.
std::vector<const FieldInfo*> allFields(const ClassInfo& cls, FieldOrder order);
// The field called `name` anywhere in the chain of `cls`, or nullptr.
const FieldInfo* findField(const ClassInfo& cls, std::string_view name);

// ---- FieldTraits: C++ type -> kind, and conversion to and from FieldValue ----
// Each specialisation offers: kind, recordClass(), toValue(const T&) and
// fromValue(const FieldValue&, T&) -> bool.
template <class T, class = void>
struct FieldTraits;  // no kind for this type: add a specialisation

namespace platform::detail {
struct NoRecordClass {
    static const ClassInfo* recordClass() { return nullptr; }
};
bool numberToInt64(const FieldValue& v, int64_t& out);
bool numberToDouble(const FieldValue& v, double& out);
}  // namespace platform::detail

template <>
struct FieldTraits<std::string> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::String;
    static FieldValue toValue(const std::string& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::string& out) {
        auto* s = std::get_if<std::string>(&v);
        if (!s) return false;
        out = *s;
        return true;
    }
};

template <>
struct FieldTraits<bool> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Bool;
    static FieldValue toValue(bool v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, bool& out) {
        auto* b = std::get_if<bool>(&v);
        if (!b) return false;
        out = *b;
        return true;
    }
};

// Integers of any width travel as int64_t; a value out of the field's range
// is refused.
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Int;
    static FieldValue toValue(T v) { return int64_t(v); }
    [[nodiscard]] static bool fromValue(const FieldValue& v, T& out) {
        int64_t i = 0;
        if (!platform::detail::numberToInt64(v, i)) return false;
        if constexpr (std::is_unsigned_v<T>) {
            if (i < 0 || uint64_t(i) > uint64_t(std::numeric_limits<T>::max())) return false;
        } else {
            if (i < int64_t(std::numeric_limits<T>::min()) ||
                i > int64_t(std::numeric_limits<T>::max())) {
                return false;
            }
        }
        out = T(i);
        return true;
    }
};

template <>
struct FieldTraits<double> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Double;
    static FieldValue toValue(double v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, double& out) {
        return platform::detail::numberToDouble(v, out);
    }
};

template <>
struct FieldTraits<float> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Float;
    static FieldValue toValue(float v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, float& out) {
        double d = 0;
        if (!platform::detail::numberToDouble(v, d)) return false;
        out = float(d);
        return true;
    }
};

// Nullable numbers: nil is an empty optional; monostate also reads as nil.
template <>
struct FieldTraits<std::optional<int64_t>> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Number;
    static FieldValue toValue(const std::optional<int64_t>& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::optional<int64_t>& out);
};
template <>
struct FieldTraits<std::optional<double>> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Number;
    static FieldValue toValue(const std::optional<double>& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::optional<double>& out);
};

// NSArray / NSDictionary fields of JSON-like values.
template <>
struct FieldTraits<JsonValue> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Json;
    static FieldValue toValue(const JsonValue& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, JsonValue& out) {
        auto* j = std::get_if<JsonValue>(&v);
        if (!j) return false;
        out = *j;
        return true;
    }
};

template <>
struct FieldTraits<std::set<std::string>> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Set;
    static FieldValue toValue(const std::set<std::string>& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::set<std::string>& out) {
        auto* s = std::get_if<std::set<std::string>>(&v);
        if (!s) return false;
        out = *s;
        return true;
    }
};

template <>
struct FieldTraits<FieldBytes> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Data;
    static FieldValue toValue(const FieldBytes& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, FieldBytes& out) {
        auto* b = std::get_if<FieldBytes>(&v);
        if (!b) return false;
        out = *b;
        return true;
    }
};

template <>
struct FieldTraits<FieldDate> : platform::detail::NoRecordClass {
    static constexpr FieldKind kind = FieldKind::Date;
    static FieldValue toValue(const FieldDate& v) { return v; }
    [[nodiscard]] static bool fromValue(const FieldValue& v, FieldDate& out) {
        auto* d = std::get_if<FieldDate>(&v);
        if (!d) return false;
        out = *d;
        return true;
    }
};

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    static constexpr FieldKind kind = FieldKind::Record;
    static const ClassInfo* recordClass() { return &T::classInfo(); }
    static FieldValue toValue(const Ref<T>& v) { return Ref<NSObject>(v); }
    [[nodiscard]] static bool fromValue(const FieldValue& v, Ref<T>& out) {
        auto* r = std::get_if<Ref<NSObject>>(&v);
        if (!r) return false;
        if (!*r) {
            out = nullptr;
            return true;
        }
        auto typed = std::dynamic_pointer_cast<T>(*r);
        if (!typed) return false;
        out = std::move(typed);
        return true;
    }
};

template <class T>
struct FieldTraits<std::vector<Ref<T>>, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    static constexpr FieldKind kind = FieldKind::RecordArray;
    static const ClassInfo* recordClass() { return &T::classInfo(); }
    static FieldValue toValue(const std::vector<Ref<T>>& v) {
        return FieldRecords(v.begin(), v.end());
    }
    [[nodiscard]] static bool fromValue(const FieldValue& v, std::vector<Ref<T>>& out) {
        auto* list = std::get_if<FieldRecords>(&v);
        if (!list) return false;
        std::vector<Ref<T>> typed;
        typed.reserve(list->size());
        for (const auto& item : *list) {
            auto t = std::dynamic_pointer_cast<T>(item);
            if (!t) return false;  // nil or another class inside the array
            typed.push_back(std::move(t));
        }
        out = std::move(typed);
        return true;
    }
};

namespace platform::detail {

template <class Self, class Owner, class M>
FieldInfo makeField(const char* name, M Owner::*member) {
    using Traits = FieldTraits<M>;
    FieldInfo f;
    f.name = name;
    f.kind = Traits::kind;
    f.recordClass = Traits::recordClass();
    f.get = [member](const NSObject& object) -> FieldValue {
        auto* self = dynamic_cast<const Self*>(&object);
        if (!self) return {};
        return Traits::toValue(self->*member);
    };
    f.set = [member](NSObject& object, const FieldValue& value) -> bool {
        auto* self = dynamic_cast<Self*>(&object);
        if (!self) return false;
        M converted{};
        if (!Traits::fromValue(value, converted)) return false;
        self->*member = std::move(converted);
        return true;
    };
    return f;
}

}  // namespace platform::detail

#define PF_FIELDS_CAT_I(a, b) a##b
#define PF_FIELDS_CAT(a, b) PF_FIELDS_CAT_I(a, b)
#define PF_FIELDS_ENTRY(f) \
    pfList_.push_back(::platform::detail::makeField<PfSelf_>(#f, &PfSelf_::f));
#define PF_FIELDS_SEQ_A(f) PF_FIELDS_ENTRY(f) PF_FIELDS_SEQ_B
#define PF_FIELDS_SEQ_B(f) PF_FIELDS_ENTRY(f) PF_FIELDS_SEQ_A
#define PF_FIELDS_SEQ_A_END
#define PF_FIELDS_SEQ_B_END

// PF_FIELDS(Self, (field1)(field2)...): the class's own reflected fields.
#define PF_FIELDS(Self, seq)                                \
  public:                                                   \
    using PfFieldsOwner = Self;                             \
    static const std::vector<::FieldInfo>& pfOwnFields() {  \
        using PfSelf_ = Self;                               \
        static const std::vector<::FieldInfo> fields = [] { \
            std::vector<::FieldInfo> pfList_;               \
            PF_FIELDS_CAT(PF_FIELDS_SEQ_A seq, _END)        \
            return pfList_;                                 \
        }();                                                \
        return fields;                                      \
    }                                                       \
                                                            \
  private:
