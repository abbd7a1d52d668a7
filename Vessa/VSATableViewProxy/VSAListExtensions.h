#pragma once
// Small extensions the list machinery offers alongside its classes.
#include <string>

#include "Core/NSObject.h"

class UITableViewCell;
class UIViewController;

// A new plain cell of the default style (always a UITableViewCell, never a
// subclass) with `reuseIdentifier`: the stand-by cell of the table proxy
// when nothing is registered for an identifier.
Ref<UITableViewCell> defaultStyleCell(const std::string& reuseIdentifier);

// Declared for every view controller; nothing sends it, the default does
// nothing.
void willPopToPreviousViewController(UIViewController& viewController,
                                     const Ref<UIViewController>& previous);
