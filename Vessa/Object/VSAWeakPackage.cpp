/*
 * Each read locks the weak reference once, so the object cannot die midway through description().
 */
#include "Vessa/Object/VSAWeakPackage.h"

VSAWeakPackage& VSAWeakPackage::initWithValue(const Ref<NSObject>& object) {
    value_ = object;
    return *this;
}

std::string VSAWeakPackage::description() const {
    auto object = value_.lock();
    return object ? object->description() : std::string();
}
