#pragma once
// A box that holds one object weakly: it reads as nothing once the object
// has been destroyed. A read from any thread yields the object, kept alive
// for the reader, or nothing.
#include <string>

#include "Core/NSObject.h"

class VSAWeakPackage : public NSObject {
    PF_CLASS(VSAWeakPackage, NSObject)

  public:
    // A new box of class P holding `object` weakly.
    template <class P = VSAWeakPackage, class T>
    static Ref<P> package(const Ref<T>& object) {
        auto box = alloc<P>();
        box->initWithValue(object);
        return box;
    }

    VSAWeakPackage() = default;
    VSAWeakPackage& initWithValue(const Ref<NSObject>& object);

    Ref<NSObject> value() const { return value_.lock(); }
    // The object as T, or nullptr when it is gone or not a T.
    template <class T>
    Ref<T> valueAs() const {
        return std::dynamic_pointer_cast<T>(value_.lock());
    }
    // The object's description, or "" once it is gone.
    std::string description() const override;

  private:
    Weak<NSObject> value_;
};
