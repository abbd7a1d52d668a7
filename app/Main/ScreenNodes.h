#pragma once
// The key window's controllers as the tools object sees screens: it finds
// the top-most screen through them (tabs, navigation stacks, presentations).
#include <memory>

#include "app/Tools/ZVScreenTree.h"

namespace app {

// Installs the key window's root controller as the tools object's screen
// source.
void installKeyWindowScreenSource();

}  // namespace app
