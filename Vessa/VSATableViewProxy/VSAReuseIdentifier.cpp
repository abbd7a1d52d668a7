/*
 * Turns view models into reuse identifiers, with one rule for rows and one for other reusable
 * views, and tells whether a height counts as given.
 */
#include "Vessa/VSATableViewProxy/VSAReuseIdentifier.h"

#include <optional>
#include <string_view>

#include "Vessa/VSATableViewProxy/VSAViewModelProtocols.h"

namespace {

// `part` must not be empty, or the loop would never end. The search resumes at the cut, so text
// joined by it can survive.
void removeAll(std::string& text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// The identifier the view model answers, if it answers one.
std::optional<std::string> answered(const Ref<NSObject>& viewModel) {
    if (auto* reusable = dynamic_cast<const VSAReuseViewViewModel*>(viewModel.get()))
        return reusable->reuseIdentifier();
    return std::nullopt;
}

std::string strippedClassName(const NSObject& viewModel) {
    std::string name(viewModel.objcClass().name());
    // The longer suffix goes first: otherwise FooViewModelImpl would end as FooImpl.
    removeAll(name, "ViewModelImpl");
    removeAll(name, "ViewModel");
    return name;
}

}  // namespace

// 0 and NaN fail both comparisons; -1 counts.
bool vsa_heightCounts(CGFloat height) {
    return height > 2.2250738585072014e-308 || height < -2.2250738585072014e-308;
}

std::string vsa_reuseIdentifierFromCellViewModel(const Ref<NSObject>& viewModel) {
    if (!viewModel) return {};
    if (auto own = answered(viewModel)) return *own;
    std::string name = strippedClassName(*viewModel);
    constexpr std::string_view kCell = "Cell";
    // Without the size check, a three-letter name would wrap the subtraction.
    if (name.size() >= kCell.size() &&
        name.compare(name.size() - kCell.size(), kCell.size(), kCell) == 0)
        return name;
    return name + "Cell";
}

std::string vsa_reuseIdentifierFromReuseViewViewModel(const Ref<NSObject>& viewModel) {
    if (!viewModel) return {};
    if (auto own = answered(viewModel)) return *own;
    return strippedClassName(*viewModel);
}
