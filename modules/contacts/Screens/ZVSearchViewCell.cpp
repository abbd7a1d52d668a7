/*
 * Fills a reused search row in one pass: the avatar goes first, and the text column and separator
 * line then start from its right edge.
 */
#include "modules/contacts/Screens/ZVSearchViewCell.h"

#include "UIKit/UILabel.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

void ZVSearchViewCell::searchViewDataWith(const std::string& ids, const std::string& name,
                                          const std::string& detail) {
    headLabel()->relaodDataWith(name, ids);
    CGRect head = headLabel()->frame();
    head.origin.y = s(8);
    headLabel()->setFrame(head);

    const CGFloat x = CGRectGetMaxX(head) + s(11);
    nameLabel()->setFrame(CGRectMake(x, s(12), s(260), s(20)));
    nameLabel()->setText(name);

    CGRect d = detailLabelN()->frame();
    d.origin.x = x;
    d.origin.y = s(34);
    detailLabelN()->setFrame(d);
    detailLabelN()->setText(detail);

    // The line's bottom edge meets 63, so a line of height 1 starts 1 above it.
    CGRect line = cellLine()->frame();
    line.origin.x = x;
    line.origin.y = s(63) - line.size.height;
    cellLine()->setFrame(line);
}
