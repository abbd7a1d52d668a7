/*
 * The superclass initialiser runs first, and the selection style is then set on top of it.
 */
#include "Vessa/VSATableViewProxy/VSATableViewCell.h"

void VSATableViewCell::initWithStyle(UITableViewCellStyle style,
                                     const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
}
