#pragma once
// Where a view sits in the view tree (ancestors, owning controller, on
// screen or not), the height a view needs at a width, and six lists of
// layout constraints kept on every view for code that rebuilds its
// constraints between layouts.
#include <memory>
#include <string>
#include <vector>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

class UIViewController;

// The nearest ancestor (superview first, never the view itself) of class
// `cls` or a subclass; nullptr when there is none.
Ref<UIView> ancestorForClass(const Ref<UIView>& view, const ClassInfo& cls);
// ancestorForClass with T; nullptr for a null view.
template <class T>
Ref<T> ancestorForObject(const Ref<UIView>& view) {
    if (!view) return nullptr;
    return std::dynamic_pointer_cast<T>(ancestorForClass(view, T::classInfo()));
}
// A new T (plain initialiser) ready for auto layout.
template <class T>
Ref<T> autolayoutView() {
    auto v = alloc<T>();
    v->init();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// The controller whose root view is the nearest ancestor; failing that,
// the view's own controller when it is a root view; else nullptr. The
// ancestors come first, so a child controller's root view placed inside
// another controller's tree yields the outer one.
Ref<UIViewController> viewController(const Ref<UIView>& view);

// Not hidden itself (ancestors and alpha are not looked at), in a superview,
// with a non-empty frame that, taken in its own space and converted to the
// key window, meets the screen.
bool isDisplayedInScreen(const Ref<UIView>& view);

// (width, the compressed fitting height) of `view` laid out at `width`
// inside `parent`'s tree; the temporary constraints are removed again.
CGSize calculateSizeThatFits(const Ref<UIView>& view, CGFloat width, const Ref<UIView>& parent);

// A constraint list shared by reference: the list itself is the value kept
// on the view, so code can append to what it read.
using KCTConstraintList = std::shared_ptr<std::vector<Ref<NSLayoutConstraint>>>;

// Reading an empty slot creates, stores and returns an empty list; writes
// replace the slot (nullptr empties it) and are announced to observers of
// the key "kct_leadings", … Reads are not announced.
KCTConstraintList kct_leadings(const Ref<UIView>& view);
KCTConstraintList kct_trailings(const Ref<UIView>& view);
KCTConstraintList kct_tops(const Ref<UIView>& view);
KCTConstraintList kct_bottoms(const Ref<UIView>& view);
KCTConstraintList kct_lefts(const Ref<UIView>& view);
KCTConstraintList kct_rights(const Ref<UIView>& view);
void setKct_leadings(const Ref<UIView>& view, KCTConstraintList list);
void setKct_trailings(const Ref<UIView>& view, KCTConstraintList list);
void setKct_tops(const Ref<UIView>& view, KCTConstraintList list);
void setKct_bottoms(const Ref<UIView>& view, KCTConstraintList list);
void setKct_lefts(const Ref<UIView>& view, KCTConstraintList list);
void setKct_rights(const Ref<UIView>& view, KCTConstraintList list);
