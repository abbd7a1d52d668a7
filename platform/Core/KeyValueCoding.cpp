/*
 * Reads and writes a record's reflected fields by name, by looking the key up in the object's
 * class and calling the found field's get or set. An unknown key, or nothing written into a field
 * that cannot be empty, goes to the installed handler for that case, and without one to a failed
 * assertion. The handlers are kept per runtime as one immutable shared set, copied out under the
 * mutex and called after it is released.
 */
#include "Core/KeyValueCoding.h"

#include <memory>
#include <mutex>
#include <set>

#include "Core/NSAssertionHandler.h"
#include "Core/Runtime.h"

namespace {

struct KeyValueCodingState {
    std::mutex mutex;
    std::shared_ptr<const KeyValueCodingHandlers> handlers;
};

KeyValueCodingState& state() {
    return platform::Runtime::current().slot<KeyValueCodingState>();
}

std::shared_ptr<const KeyValueCodingHandlers> handlers() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Null until a set is installed; the copy keeps the set alive if it is replaced during a call.
    return s.handlers;
}

// The platform's own answer: its "not key value coding-compliant" error,
// raised as an assertion that returns.
void notCompliant(const char* function, const NSObject& object, const std::string& what) {
    // `what` supplies everything after the class name, closing bracket included: for class Foo the
    // text begins "[<Foo> valueForUndefinedKey:]: this class".
    NSAssertionHandler::current().handleFailure(
        function, __FILE__, __LINE__, "[<" + std::string(object.objcClass().name()) + "> " + what);
}

// Nothing, in the shape of a field that can hold it (a number object takes
// monostate itself as nil); monostate for the kinds that cannot (numbers,
// flags, dates).
bool canBeEmpty(FieldKind kind) {
    switch (kind) {
        case FieldKind::Int:
        case FieldKind::Double:
        case FieldKind::Float:
        case FieldKind::Bool:
        case FieldKind::Date:
            return false;
        // A kind not listed above counts as able to be empty, so one that needs a real value must
        // be added there.
        default:
            return true;
    }
}

FieldValue emptyValueFor(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return std::string();
        case FieldKind::Json:
            return JsonValue();
        case FieldKind::Set:
            return std::set<std::string>();
        case FieldKind::Data:
            return FieldBytes();
        case FieldKind::Record:
            return Ref<NSObject>();
        case FieldKind::RecordArray:
            return FieldRecords();
        default:
            return std::monostate();
    }
}

}  // namespace

void setKeyValueCodingHandlers(KeyValueCodingHandlers handlers) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Replaces the whole set: a member left empty does not keep the earlier handler.
    s.handlers = std::make_shared<const KeyValueCodingHandlers>(std::move(handlers));
}

FieldValue valueForKey(const NSObject& object, const std::string& key) {
    if (const FieldInfo* field = findField(object.objcClass(), key)) return field->get(object);
    // Called outside any lock: a handler may log, which may use the object.
    if (auto h = handlers(); h && h->valueForUndefinedKey)
        return h->valueForUndefinedKey(object, key);
    notCompliant("valueForUndefinedKey:", object,
                 "valueForUndefinedKey:]: this class is not key value coding-compliant for the "
                 "key " +
                     key + ".");
    return std::monostate();
}

bool setValueForKey(NSObject& object, const FieldValue& value, const std::string& key) {
    const FieldInfo* field = findField(object.objcClass(), key);
    if (!field) {
        if (auto h = handlers(); h && h->setValueForUndefinedKey) {
            h->setValueForUndefinedKey(object, value, key);
        } else {
            notCompliant("setValue:forUndefinedKey:", object,
                         "setValue:forUndefinedKey:]: this class is not key value "
                         "coding-compliant for the key " +
                             key + ".");
        }
        // False even when a handler took the value, since this call stored no field.
        return false;
    }
    // Nothing given to a String field stores an empty string and returns what set returns; given
    // to an Int field it ends in false.
    if (std::holds_alternative<std::monostate>(value)) {
        if (canBeEmpty(field->kind)) return field->set(object, emptyValueFor(field->kind));
        if (auto h = handlers(); h && h->setNilValueForKey) {
            h->setNilValueForKey(object, key);
        } else {
            notCompliant(
                "setNilValueForKey:", object,
                "setNilValueForKey]: could not set nil as the value for the key " + key + ".");
        }
        return false;
    }
    return field->set(object, value);
}
