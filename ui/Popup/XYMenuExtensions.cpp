/*
 * Forwards both ways of opening a menu to the matching XYMenu overload, reordering the arguments
 * on the way. The returned menu is dropped: once shown, the layer is held by the view it was added
 * to.
 */
#include "ui/Popup/XYMenuExtensions.h"

void xy_showMenuWithImages(const Ref<UIView>& view, const std::vector<std::string>& images,
                           const std::vector<std::string>& titles, uint64_t menuType,
                           XYMenu::ItemClickBlock block) {
    XYMenu::showMenuWithImages(images, titles, view, menuType, std::move(block));
}

void xy_showMenuWithImages(const Ref<UIBarButtonItem>&, const std::vector<std::string>& images,
                           const std::vector<std::string>& titles, uint64_t menuType,
                           const Ref<UINavigationController>& navigationController,
                           XYMenu::ItemClickBlock block) {
    XYMenu::showMenuWithImages(images, titles, menuType, navigationController, std::move(block));
}
