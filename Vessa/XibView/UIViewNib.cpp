/*
 * Builds the objects of the named nib without an owner and returns the first of the requested
 * class, so nib order decides.
 */
#include "Vessa/XibView/UIViewNib.h"

namespace vsa::detail {

Ref<UIView> viewFromNibNamed(const std::string& name, const ClassInfo& cls) {
    auto nib = UINib::nibWithNibName(name);
    if (!nib) return nullptr;
    for (const auto& object : nib->instantiateWithOwner(nullptr))
        if (object && object->isKindOfClass(cls)) return std::dynamic_pointer_cast<UIView>(object);
    return nullptr;
}

}  // namespace vsa::detail
