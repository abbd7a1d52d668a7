/*
 * Turns a tap on a header or footer loaded from a nib into a call of its click closure.
 */
#include "Vessa/VSATableViewProxy/VSATableViewHeaderFooterView.h"

#include <string>

#include "UIKit/UITapGestureRecognizer.h"

void VSAInteractableTableViewHeaderFooterView::awakeFromNib() {
    VSATableViewHeaderFooterView::awakeFromNib();
    // Without a shared owner there is no target to give the recogniser, so none is added.
    auto self = weakFrom(this).lock();
    if (!self) return;
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &VSAInteractableTableViewHeaderFooterView::handleSelectEvent);
    addGestureRecognizer(tap);
}

void VSAInteractableTableViewHeaderFooterView::handleSelectEvent(UITapGestureRecognizer*) {
    // A copy: the closure may replace itself while it runs.
    const VSAClickComponent click = clickComponent();
    if (!click) return;
    // The component is wrapped as a std::string, so receivers any_cast to that type.
    click(weakFrom(this).lock(), std::string(kVSAHeaderFooterSelectEvent));
}
