/*
 * Walks superview links to place a view in its tree, measures it with temporary constraints, and
 * keeps six constraint lists on it as associated values. The two upward searches and the on-screen
 * test accept a null view; calculateSizeThatFits and the list accessors need a real one. The
 * accessors all go through read or write, and only write notifies observers.
 */
#include "ui/Category/UIViewTree.h"

#include <any>
#include <mutex>

#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

Ref<UIView> ancestorForClass(const Ref<UIView>& view, const ClassInfo& cls) {
    if (!view) return nullptr;
    for (auto v = view->superview(); v; v = v->superview())
        if (v->isKindOfClass(cls)) return v;
    return nullptr;
}

Ref<UIViewController> viewController(const Ref<UIView>& view) {
    if (!view) return nullptr;
    // A controller's root view has that controller as its next responder, while other views answer
    // with their superview, so the first successful cast marks the nearest root view above.
    for (auto v = view->superview(); v; v = v->superview())
        if (auto vc = std::dynamic_pointer_cast<UIViewController>(v->nextResponder())) return vc;
    return std::dynamic_pointer_cast<UIViewController>(view->nextResponder());
}

bool isDisplayedInScreen(const Ref<UIView>& view) {
    if (!view) return false;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Without an application object the key window is simply null; none is created just to answer
    // this question.
    auto app = UIApplication::existingApplication();
    Ref<UIWindow> key = app ? app->keyWindow() : nullptr;
    // The frame is in the superview's space but is converted as if it were
    // in the view's own space, which offsets it by the frame's origin again.
    const CGRect r = view->convertRectToView(view->frame(), key);
    if (CGRectIsEmpty(r) || CGRectIsNull(r)) return false;
    if (view->isHidden()) return false;
    if (!view->superview()) return false;
    if (CGSizeEqualToSize(r.size, CGSizeZero)) return false;
    // A view that only touches the screen's edge has an intersection without area and counts as
    // not displayed.
    const CGRect meet = CGRectIntersection(r, screen);
    return !(CGRectIsEmpty(meet) || CGRectIsNull(meet));
}

namespace {
// Decided once per process, as the version does not change while it runs.
bool atLeast10_2() {
    // Compares numbers, not text: "10.1.3" gives 10 and 1, so false; "11" fills only major and is
    // true at once. Text that cannot be parsed leaves both at 0, so false.
    static const bool yes = [] {
        const std::string v = UIDevice::currentDevice()->systemVersion();
        int major = 0, minor = 0;
        std::sscanf(v.c_str(), "%d.%d", &major, &minor);
        return major > 10 || (major == 10 && minor >= 2);
    }();
    return yes;
}
}  // namespace

CGSize calculateSizeThatFits(const Ref<UIView>& view, CGFloat width, const Ref<UIView>& parent) {
    auto widthConstraint = NSLayoutConstraint::constraintWithItem(
        view, NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
        NSLayoutAttribute::NotAnAttribute, 1.0, width);
    std::vector<Ref<NSLayoutConstraint>> edges;
    const bool modern = atLeast10_2();
    if (modern) {
        // One below the required priority of 1000, so when the pinned edges imply another width
        // this constraint yields instead of conflicting with them.
        widthConstraint->setPriority(999);
        for (auto attr : {NSLayoutAttribute::Left, NSLayoutAttribute::Right, NSLayoutAttribute::Top,
                          NSLayoutAttribute::Bottom})
            edges.push_back(NSLayoutConstraint::constraintWithItem(
                view, attr, NSLayoutRelation::Equal, parent, attr, 1.0, 0));
        // The view must already be inside parent's tree, since a constraint can only join views
        // that share an ancestor. Parent is used only on this branch and must not be null here.
        parent->addConstraints(edges);
    }
    view->addConstraint(widthConstraint);
    // A zero target asks for the smallest size that satisfies the constraints.
    const CGSize fitting = view->systemLayoutSizeFittingSize(CGSizeZero);
    // Left in place, the constraint would go on holding the view to this width in later layouts.
    view->removeConstraint(widthConstraint);
    if (modern) parent->removeConstraints(edges);
    // Only the height is measured; the width is the caller's own value handed back.
    return CGSizeMake(width, fitting.height);
}

namespace {
// The address of a Slot is the storage key, so each list needs its own long-lived object; the text
// serves only as the key announced to observers.
struct Slot {
    const char* key;
};
const Slot kLeadings{"kct_leadings"}, kTrailings{"kct_trailings"}, kTops{"kct_tops"},
    kBottoms{"kct_bottoms"}, kLefts{"kct_lefts"}, kRights{"kct_rights"};

KCTConstraintList stored(const Ref<UIView>& view, const Slot& slot) {
    const std::any v = view->associated(&slot);
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing.
    if (auto p = std::any_cast<KCTConstraintList>(&v)) return *p;
    return nullptr;
}

KCTConstraintList read(const Ref<UIView>& view, const Slot& slot) {
    if (auto list = stored(view, slot)) return list;
    auto list = std::make_shared<std::vector<Ref<NSLayoutConstraint>>>();
    // The new list is stored before it is returned, so what the caller appends is found by the
    // next read. Appending is not announced to observers either.
    view->setAssociated(&slot, std::any(list));
    return list;
}

void write(const Ref<UIView>& view, const Slot& slot, KCTConstraintList list) {
    // The will and did calls must bracket the change, so that observers asking for the old value
    // can get it before it is replaced.
    view->willChangeValueForKey(slot.key);
    if (list)
        view->setAssociated(&slot, std::any(std::move(list)));
    else
        view->removeAssociated(&slot);
    view->didChangeValueForKey(slot.key);
}
}  // namespace

KCTConstraintList kct_leadings(const Ref<UIView>& view) {
    return read(view, kLeadings);
}
KCTConstraintList kct_trailings(const Ref<UIView>& view) {
    return read(view, kTrailings);
}
KCTConstraintList kct_tops(const Ref<UIView>& view) {
    return read(view, kTops);
}
KCTConstraintList kct_bottoms(const Ref<UIView>& view) {
    return read(view, kBottoms);
}
KCTConstraintList kct_lefts(const Ref<UIView>& view) {
    return read(view, kLefts);
}
KCTConstraintList kct_rights(const Ref<UIView>& view) {
    return read(view, kRights);
}
void setKct_leadings(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kLeadings, std::move(list));
}
void setKct_trailings(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kTrailings, std::move(list));
}
void setKct_tops(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kTops, std::move(list));
}
void setKct_bottoms(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kBottoms, std::move(list));
}
void setKct_lefts(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kLefts, std::move(list));
}
void setKct_rights(const Ref<UIView>& view, KCTConstraintList list) {
    write(view, kRights, std::move(list));
}
