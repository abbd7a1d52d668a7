#pragma once
// The album as a grid of square thumbnails, four to a row, newest first as
// the album lists them; videos carry their length. A tap on a tile reports
// its index. The image picker and the album picker kit show it.
#include <functional>
#include <vector>

#include "Photos/PHAsset.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"

class AlbumGridView : public UIScrollView {
    PF_CLASS(AlbumGridView, UIScrollView)
  public:
    static constexpr int kColumns = 4;
    static constexpr CGFloat kSpacing = 2;

    AlbumGridView() = default;
    void initWithFrame(CGRect frame) override;

    void setAssets(std::vector<Ref<PHAsset>> assets);
    const std::vector<Ref<PHAsset>>& assets() const { return assets_; }
    // The tile of the asset at `index`; null past the end.
    Ref<UIImageView> tileAtIndex(size_t index) const;
    // Marks tiles as chosen (a coloured frame).
    void setSelectedIndexes(const std::vector<size_t>& indexes);

    // Called with the index of a tapped tile.
    std::function<void(size_t index)> onSelect;

    void layoutSubviews() override;

  private:
    void tapped(class UITapGestureRecognizer* recognizer);
    CGFloat tileSide() const;

    std::vector<Ref<PHAsset>> assets_;
    std::vector<Ref<UIImageView>> tiles_;
};
