#pragma once
// The collection-view member of the proxy family: the scroll-view proxy
// with the reuse-identifier rules for items (the same results as the table
// proxy's). The multi-item cell finds its item cells through it.
#include <string>

#include "Vessa/VSATableViewProxy/VSAReuseIdentifier.h"
#include "Vessa/VSATableViewProxy/VSAScrollViewProxy.h"

class VSACollectionViewProxy : public VSAScrollViewProxy {
    PF_CLASS(VSACollectionViewProxy, VSAScrollViewProxy)
  public:
    static std::string reuseIdentifierFromCellViewModel(const Ref<NSObject>& viewModel) {
        return vsa_reuseIdentifierFromCellViewModel(viewModel);
    }
    static std::string reuseIdentifierFromReuseViewViewModel(const Ref<NSObject>& viewModel) {
        return vsa_reuseIdentifierFromReuseViewViewModel(viewModel);
    }
};
