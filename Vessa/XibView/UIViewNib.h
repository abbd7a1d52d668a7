#pragma once
// Loads the interface file named after a view class and returns its first
// top-level object of that class (or a subclass); null when there is none
// or no such file is registered (see UIKit/UINib.h).
#include "UIKit/UINib.h"
#include "UIKit/UIView.h"

namespace vsa::detail {
Ref<UIView> viewFromNibNamed(const std::string& name, const ClassInfo& cls);
}

template <class T>
Ref<T> viewFromNib() {
    return std::static_pointer_cast<T>(
        vsa::detail::viewFromNibNamed(std::string(T::classInfo().name()), T::classInfo()));
}
