#pragma once
// The drawn popup menu: a dark (#2C3040) rounded body with a triangular
// arrow on the side it opens from, and one transparent button per row over
// an icon-and-title row. A row button hands the block the row's number
// counted from 1.
//
// Placement types say where the arrow's tip sits along the 120-point
// menu: 30 for types 0 and 2, 90 for types 1 and 4, the middle (60) for
// type 3 and every other value.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

class XYMenuView : public UIView {
    PF_CLASS(XYMenuView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    using ItemClickBlock = std::function<void(int64_t row)>;

    static constexpr const char* kFillColor = "#2C3040";
    // The band on the arrow's side that holds the arrow.
    static constexpr CGFloat kArrowBand = 10;
    static constexpr CGFloat kCornerRadius = 5;
    // Row buttons are tagged from here: row i (from 0) has 1001 + i.
    static constexpr int64_t kTagBase = 1000;

    // A clear background, a black shadow (opacity 1, radius 2, offset
    // (1, 1)) and the content view at the creation frame; init() gives a
    // zero frame.
    void initWithFrame(CGRect frame) override;

    // Stores the direction and the type, the two lists, lays the rows out
    // for the size of `rect`, keeps `block` when given, and redraws.
    void setImagesArr(std::vector<std::string> images, std::vector<std::string> titles, CGRect rect,
                      uint64_t menuType, bool isDown, ItemClickBlock block);
    // The rows visible over the whole menu, or hidden.
    void showContentView();
    void hideContentView();
    // A row's action: the block with the button's tag minus 1000.
    void btnAction(UIButton* button);
    // The pressed row's background: a rounded rectangle (radius 5) of
    // white 0.3 over the whole, opaque, at the screen's scale.
    static UIImageRef buttonHighlightedImageWithSize(CGSize size);
    // The x of the arrow's left base corner for a menu `width` wide.
    static CGFloat arrowBaseX(uint64_t menuType, CGFloat width);

    void drawRect(CGRect rect) override;

    const Ref<UIView>& contentView();
    const std::vector<std::string>& imagesArr() const { return imagesArr_; }
    const std::vector<std::string>& titlesArr() const { return titlesArr_; }
    uint64_t menuType() const { return menuType_; }
    void setMenuType(uint64_t type) { menuType_ = type; }
    bool isDown() const { return isDown_; }
    void setIsDown(bool down) { isDown_ = down; }
    const ItemClickBlock& itemClickBlock() const { return itemClickBlock_; }
    void setItemClickBlock(ItemClickBlock block) { itemClickBlock_ = std::move(block); }

  private:
    void setMenuItemsWithRect(CGRect rect);

    Ref<UIView> contentView_;
    std::vector<std::string> imagesArr_;
    std::vector<std::string> titlesArr_;
    uint64_t menuType_ = 0;
    bool isDown_ = true;
    ItemClickBlock itemClickBlock_;
};
