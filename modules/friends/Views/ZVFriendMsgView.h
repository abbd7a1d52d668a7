#pragma once
// The short message thread of a friend request inside a detail header: a
// grey rounded box of lines ("我: …" and "name: …") with "回复" under it.
// A reply typed into the prompt box goes to `block`.
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

struct ZVMsgModel {
    std::string str;
    double hi = 0;
};

class ZVFriendMsgViewCell : public UITableViewCell {
    PF_CLASS(ZVFriendMsgViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVFriendMsgViewCell";
    const Ref<UILabel>& dataLabels();

  private:
    Ref<UILabel> dataLabels_;
};

class ZVFriendMsgView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVFriendMsgView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr double kLineWidth = 303;

    void init() override;
    // Shows the lines; answers the height the header gives the view.
    double reloadViewWithData(const std::vector<std::string>& lines);
    void tapAction();

    void setBlock(Block block) { block_ = std::move(block); }
    const std::vector<ZVMsgModel>& dataAr() const { return dataAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<UIButton>& bu() const { return bu_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

  private:
    Block block_;
    Ref<UITableView> myTableView_;
    std::vector<ZVMsgModel> dataAr_;
    Ref<UIButton> bu_;
};
