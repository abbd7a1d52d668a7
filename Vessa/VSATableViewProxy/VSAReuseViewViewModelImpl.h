#pragma once
// A view model that carries nothing but a reuse identifier, for reusable
// views that need no data (a fixed header, a spacer row). It does not
// answer `model`.
#include <string>

#include "Vessa/VSATableViewProxy/VSAViewModelProtocols.h"

class VSAReuseViewViewModelImpl : public NSObject, public VSAReuseViewViewModel {
    PF_CLASS(VSAReuseViewViewModelImpl, NSObject)
  public:
    static Ref<VSAReuseViewViewModelImpl> viewModel(const std::string& reuseIdentifier);

    std::optional<std::string> reuseIdentifier() const override { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& reuseIdentifier) {
        reuseIdentifier_ = reuseIdentifier;
    }

  private:
    std::string reuseIdentifier_;
};
