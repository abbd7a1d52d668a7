#pragma once
// The bottom list sheet: a full-screen dim (black at 0.3) with, at its
// bottom, a list of text rows under rounded top corners, a 7-point grey gap
// and a "取消" row. A row tap hands its index (0 for the top row) and nil
// to the block and removes the sheet; "取消" or a tap on the dim above the
// list only removes it. The 5 points of dim just above the list do not
// react. Not a popup of the popup stack and not animated: the caller adds
// it to the application's first window and it removes itself.
//
// Every length is a design size for a 375-point screen, scaled by W / 375
// with W read when the sheet is built.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIView.h"

// One row: a centred label with its own 1-point line at its bottom.
class ZVMoreViewCell : public UITableViewCell {
    PF_CLASS(ZVMoreViewCell, UITableViewCell)
  public:
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    // Built on first use and added to the content view.
    const Ref<UILabel>& nameLabel();

  private:
    Ref<UILabel> nameLabel_;
};

class ZVMoreView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVMoreView, UIView)
  public:
    // The chosen row's index and an object that is always nil.
    using Block = std::function<void(int32_t index, const Ref<NSObject>& object)>;

    static constexpr const char* kCellIdentifier = "ZVMoreViewCell";
    static constexpr const char* kCancel = "取消";
    static constexpr const char* kLineColor = "#F2F3F4";
    static constexpr const char* kTextColor = "#5C5C5D";
    static constexpr CGFloat kRowHeight = 51;
    static constexpr CGFloat kGapHeight = 7;
    static constexpr CGFloat kDeadStrip = 5;
    static constexpr CGFloat kCornerRadius = 20;
    static constexpr CGFloat kFontSize = 16;

    // Builds the whole sheet at the screen's size; not shown yet.
    void initWithDataArrary(std::vector<std::string> titles, Block block);

    // The dim's tap: removes the sheet.
    void tapAction();

    const std::vector<std::string>& dataAr() const { return dataAr_; }
    void setDataAr(std::vector<std::string> titles) { dataAr_ = std::move(titles); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UITableView>& tableView() const { return table_; }
    // The clear view above the list that takes the dim's taps.
    const Ref<UIView>& tapView() const { return tapView_; }

    // ---- The table's data source and delegate ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    CGFloat scaled(CGFloat n) const { return n * screenWidth_ / 375.0; }

    std::vector<std::string> dataAr_;
    Block block_;
    Ref<UITableView> table_;
    Ref<UIView> tapView_;
    CGFloat screenWidth_ = 375;
};
