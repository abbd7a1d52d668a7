#pragma once
// The popup menu's invisible full-screen layer: it places the menu under
// (or above) what opened it, grows it out of the arrow's tip in 0.1 s, and
// shrinks it back in 0.2 s when a row is chosen or any point outside the
// menu is touched. A touch outside is taken by the layer, so nothing below
// it sees that touch. The caller's block hears the chosen row counted from
// 1, after the shrinking has started; a touch outside reports nothing.
//
// Sizes are unscaled points: 120 wide, 60 per row (10 of them the arrow's
// band). Bar-button menus open below the navigation bar at the left (type
// 0) or the right (type 1); a bar-button menu of any other type is not
// shown at all (a warning is logged), so no invisible layer is left over
// the screen. View menus open below their anchor, or above it when there is
// no room; their types 2, 3 and 4 put the anchor under the menu's left,
// middle or right part, and any other type counts as 3.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UINavigationController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "ui/Popup/XYMenuView.h"

class XYMenu : public UIView {
    PF_CLASS(XYMenu, UIView)
  public:
    using ItemClickBlock = std::function<void(int64_t row)>;

    static constexpr CGFloat kMenuWidth = 120;
    static constexpr CGFloat kRowPitch = 60;
    static constexpr CGFloat kGap = 5;
    static constexpr double kGrowDuration = 0.1;
    static constexpr double kShrinkDuration = 0.2;
    static constexpr CGFloat kHiddenAlpha = 0.1;

    // Full screen, clear, with a pan recogniser that does nothing (so a drag
    // outside the menu moves nothing below), and the menu view.
    void initWithFrame(CGRect frame) override;

    // ---- Opening ----
    // A menu anchored on `view`, added to the view's root view.
    static Ref<XYMenu> showMenuWithImages(const std::vector<std::string>& images,
                                          const std::vector<std::string>& titles,
                                          const Ref<UIView>& view, uint64_t menuType,
                                          ItemClickBlock block);
    // A menu under a bar button of `navigationController`'s bar, added to
    // its view; nullptr when the type is neither 0 nor 1.
    static Ref<XYMenu> showMenuWithImages(const std::vector<std::string>& images,
                                          const std::vector<std::string>& titles, uint64_t menuType,
                                          const Ref<UINavigationController>& navigationController,
                                          ItemClickBlock block);
    // The instance halves of the two: place, then present. False when
    // nothing was shown (no root view, or a bar-button type other than 0
    // or 1).
    bool showMenuWithImagesInView(const std::vector<std::string>& images,
                                  const std::vector<std::string>& titles, const Ref<UIView>& view,
                                  uint64_t menuType, ItemClickBlock block);
    bool showMenuWithImagesOnBar(const std::vector<std::string>& images,
                                 const std::vector<std::string>& titles, uint64_t menuType,
                                 const Ref<UINavigationController>& navigationController,
                                 ItemClickBlock block);
    // Places the menu against `view` and adds the layer to its root view;
    // false (nothing added) when the view has no root view.
    bool configRectWithMenuType(uint64_t menuType, const Ref<UIView>& view,
                                const std::vector<std::string>& titles);
    // Gives the menu its rows and grows it from the arrow's tip.
    void showAnimateMenuWithImages(const std::vector<std::string>& images,
                                   const std::vector<std::string>& titles, uint64_t menuType,
                                   ItemClickBlock block);

    // ---- Closing ----
    // Shrinks the menu back to the arrow's tip and removes the layer; a
    // second call while shrinking does nothing.
    void dismissXYMenu();
    // Closes the open menu of `view`'s root view, if any.
    static void dismissMenuInView(const Ref<UIView>& view);
    // The first subview that is a menu layer of `view`'s root view.
    static Ref<XYMenu> XYMenuInView(const Ref<UIView>& view);
    // Along the responder chain from the view's next responder: the view of
    // the first navigation controller, else of the first view controller.
    static Ref<UIView> rootViewFromSubView(const Ref<UIView>& view);
    // The first scroll view along the responder chain from the next
    // responder.
    static Ref<UIScrollView> scrollViewFromView(const Ref<UIView>& view);

    // ---- Touches ----
    // Whether `point` (in the layer) is inside the menu view.
    bool isInMenuViewWithPoint(CGPoint point) const;
    // A touch outside the menu starts the dismissal; the answer is always
    // the plain hit test's. Hit tests without an event (queries) never
    // dismiss.
    Ref<UIView> hitTest(CGPoint point, UIEvent* event) override;
    void panAction() {}

    const Ref<XYMenuView>& menuView();
    uint64_t menuType() const { return menuType_; }
    void setMenuType(uint64_t type) { menuType_ = type; }
    CGRect menuInitRect() const { return menuInitRect_; }
    void setMenuInitRect(CGRect rect) { menuInitRect_ = rect; }
    CGRect menuResultRect() const { return menuResultRect_; }
    void setMenuResultRect(CGRect rect) { menuResultRect_ = rect; }
    bool isDismiss() const { return isDismiss_; }
    bool isDown() const { return isDown_; }
    void setIsDown(bool down) { isDown_ = down; }

  private:
    Ref<XYMenuView> menuView_;
    uint64_t menuType_ = 0;
    CGRect menuInitRect_ = CGRectZero;
    CGRect menuResultRect_ = CGRectZero;
    bool isDismiss_ = false;
    bool isDown_ = true;
};
