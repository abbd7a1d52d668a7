/*
 * Builds a plain cell that carries its reuse identifier from initialisation, and gives a
 * view-controller hook an empty body.
 */
#include "Vessa/VSATableViewProxy/VSAListExtensions.h"

#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"

Ref<UITableViewCell> defaultStyleCell(const std::string& reuseIdentifier) {
    auto cell = alloc<UITableViewCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, reuseIdentifier);
    return cell;
}

void willPopToPreviousViewController(UIViewController&, const Ref<UIViewController>&) {}
