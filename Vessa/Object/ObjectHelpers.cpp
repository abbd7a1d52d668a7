/*
 * Wraps the associations NSObject keeps itself and tolerates a null object; removal and storing
 * take separate paths, so an empty std::any is never stored as a value.
 */
#include "Vessa/Object/ObjectHelpers.h"

std::any kbt_objectWithAssociatedKey(const Ref<NSObject>& object, const void* key) {
    if (!object) return {};
    return object->associated(key);
}

void kbt_setObject(const Ref<NSObject>& object, std::any value, const void* key, bool retained) {
    if (!object) return;
    if (!value.has_value()) {
        object->removeAssociated(key);
        return;
    }
    object->setAssociated(key, std::move(value),
                          retained ? AssocPolicy::Strong : AssocPolicy::Assign);
}
