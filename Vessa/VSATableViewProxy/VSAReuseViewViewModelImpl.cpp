/*
 * Makes a view model from a reuse identifier through alloc and the setter.
 */
#include "Vessa/VSATableViewProxy/VSAReuseViewViewModelImpl.h"

Ref<VSAReuseViewViewModelImpl> VSAReuseViewViewModelImpl::viewModel(
    const std::string& reuseIdentifier) {
    auto impl = alloc<VSAReuseViewViewModelImpl>();
    impl->setReuseIdentifier(reuseIdentifier);
    return impl;
}
