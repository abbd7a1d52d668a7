#pragma once
// Screen metrics of the Me screens: full-screen tables below the navigation
// bar lose 64 points, or 88 on screens at least 812 points tall (unscaled);
// tab roots also lose the tab bar, 49 or 83 points on the same rule.
#include <string>

#include "CoreGraphics/CGGeometry.h"

namespace zvme {

bool isTallScreen();
CGFloat navBarHeight();
CGFloat tabBarHeight();

}  // namespace zvme

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

class UIViewController;

namespace zvme {

// A system-type button titled `title` as the right item of the screen's
// navigation bar; the caller adds its action.
Ref<UIButton> rightBarButton(UIViewController& screen, const std::string& title);

// The editors' grey caption above their white input area, added to `view`.
Ref<UILabel> editorCaption(UIView& view, const std::string& text);

// A table without separator lines (the rows draw their own) in `frame`,
// `owner` its delegate and data source, with `cellClass` registered under
// `identifier`.
template <class T>
Ref<UITableView> rowsTable(const Ref<T>& owner, CGRect frame, UITableViewStyle style,
                           const ClassInfo& cellClass, const std::string& identifier) {
    auto table = alloc<UITableView>();
    table->initWithFrame(frame, style);
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table->setDelegate(Weak<UITableViewDelegate>(owner));
    table->setDataSource(Weak<UITableViewDataSource>(owner));
    table->registerClassForCellReuseIdentifier(cellClass, identifier);
    return table;
}

}  // namespace zvme
