#include "ui/Popup/JTPopViewManager.h"

#include <algorithm>

#include "Core/MainThread.h"
#include "Core/Runtime.h"
#include "ui/Popup/JTPopViewManagerBaseView.h"

namespace {
struct SharedPopViewManager {
    Ref<JTPopViewManager> instance = alloc<JTPopViewManager>();
    // A shown popup and its back view hold each other; popups still open
    // when the runtime ends are closed so that neither outlives it.
    ~SharedPopViewManager() {
        if (platform::isMainThread()) instance->closeAllPopWindow();
    }
};
}  // namespace

Ref<JTPopViewManager> JTPopViewManager::sharePopViewManager() {
    return platform::Runtime::current().slot<SharedPopViewManager>().instance;
}

void JTPopViewManager::jt_showBasePopView(const Ref<JTPopViewManagerBaseView>& view) {
    popViews_.push_back(view);
}

void JTPopViewManager::jt_closeBasePopView(const Ref<JTPopViewManagerBaseView>& view) {
    std::erase(popViews_, view);
}

void JTPopViewManager::closeAllPopWindow() {
    // Closing a popup edits the list (every entry of a popup shown twice
    // goes at once), so walk a copy, newest first, and skip entries an
    // earlier close already took away.
    const PopViews shown = popViews_;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (std::find(popViews_.begin(), popViews_.end(), *it) == popViews_.end()) continue;
        (*it)->jt_closePopView();
    }
}
