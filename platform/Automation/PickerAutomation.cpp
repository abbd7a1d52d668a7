/*
 * Finds the picker on show afresh for each call and forwards the request to it through its
 * UIMediaPicking interface.
 */
#include "Automation/PickerAutomation.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIMediaPicking.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

// The picker highest in the presentation chain of the window's root.
Ref<UIViewController> topPicker() {
    auto app = UIApplication::existingApplication();
    if (!app) return nullptr;
    auto window = app->keyWindow();
    if (!window && !app->windows().empty()) window = app->windows().front();
    if (!window) return nullptr;
    Ref<UIViewController> found;
    for (auto vc = window->rootViewController(); vc; vc = vc->presentedViewController()) {
        // Later matches overwrite earlier ones, so the topmost picker wins. Other controllers and
        // pickers being dismissed are passed over, not stopped at, so a picker beneath them is
        // still found.
        if (dynamic_cast<UIMediaPicking*>(vc.get()) && !vc->isBeingDismissed()) found = vc;
    }
    return found;
}

}  // namespace

bool pickFromAlbum(size_t index) {
    auto picker = topPicker();
    // The cast cannot give null here, since topPicker() returns only controllers that passed it.
    return picker && dynamic_cast<UIMediaPicking*>(picker.get())->pickFromAlbum(index);
}

bool takePhoto() {
    auto picker = topPicker();
    return picker && dynamic_cast<UIMediaPicking*>(picker.get())->takeCameraPhoto();
}

bool cancelPicker() {
    auto picker = topPicker();
    if (!picker) return false;
    dynamic_cast<UIMediaPicking*>(picker.get())->cancelPicking();
    // True means a picker was asked to cancel.
    return true;
}

}  // namespace automation
