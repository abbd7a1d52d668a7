#pragma once
// Touches aimed at what controllers show rather than at a view the caller
// names: an alert's action, a tab, the back button. Each finds the view on
// the key window's screen (else the first window's) and taps it through
// the automation finger (Gestures.h), so the controls react as to a person.
// Each returns false, touching nothing, when what it names does not show.
#include <cstddef>
#include <string>

#include "Core/NSObject.h"

class UIViewController;

namespace automation {

// The controller in front: the window root, or the last controller
// presented over it.
Ref<UIViewController> frontController();
// The enabled action titled `title` of the alert in front (a
// UIAlertController, or a UIAlertView which shows as one).
bool tapAlertAction(const std::string& title);
// Item `index` of the tab bar on screen.
bool tapTab(size_t index);
// The back button of the innermost navigation controller on screen.
bool tapBack();

}  // namespace automation
