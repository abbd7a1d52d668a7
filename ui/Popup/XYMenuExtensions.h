#pragma once
// The two ways screens open the popup menu: from a view (the view is the
// anchor) and from a bar button (placed by the navigation bar alone).
#include <cstdint>
#include <string>
#include <vector>

#include "UIKit/UIBarButtonItem.h"
#include "ui/Popup/XYMenu.h"

void xy_showMenuWithImages(const Ref<UIView>& view, const std::vector<std::string>& images,
                           const std::vector<std::string>& titles, uint64_t menuType,
                           XYMenu::ItemClickBlock block);

// The item itself plays no part in the placement.
void xy_showMenuWithImages(const Ref<UIBarButtonItem>& item, const std::vector<std::string>& images,
                           const std::vector<std::string>& titles, uint64_t menuType,
                           const Ref<UINavigationController>& navigationController,
                           XYMenu::ItemClickBlock block);
